-- Colours of the rows of the bill tree, red in the low byte, then green, then blue.
Create TABLE 清单配色(ID integer PRIMARY KEY,一级分部 integer,二级分部 integer,三级分部 integer,清单 integer,定额 integer,定额字体 integer,主要清单字体 integer);
-- light yellow, light green, light blue, white, light grey, blue text, red text
insert into 清单配色(ID,一级分部,二级分部,三级分部,清单,定额,定额字体,主要清单字体) values(1,13434879,13434828,16772300,16777215,15790320,16711680,255);
