-- Support contacts by sales region. The contacts themselves are data of each installation.
Create  TABLE 省份(SID integer PRIMARY KEY,省份 varchar(1800),ORDER_ID integer);
Create  TABLE 联系QQ(ID integer PRIMARY KEY,SID integer,QQ varchar(20),显示名称 varchar(2000),ORDER_ID integer);
insert into 省份(SID,省份,ORDER_ID) values(1,'总部',1);
insert into 省份(SID,省份,ORDER_ID) values(2,'重庆',2);
insert into 省份(SID,省份,ORDER_ID) values(3,'云南',3);
insert into 省份(SID,省份,ORDER_ID) values(4,'河南',4);
insert into 省份(SID,省份,ORDER_ID) values(5,'湖南',5);
insert into 省份(SID,省份,ORDER_ID) values(6,'江西',6);
insert into 省份(SID,省份,ORDER_ID) values(7,'湖北',7);
insert into 省份(SID,省份,ORDER_ID) values(8,'山西',8);
insert into 省份(SID,省份,ORDER_ID) values(9,'安徽',9);
