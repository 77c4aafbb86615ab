-- 投资估算项目表: bill template, table 清单表 in depth-first order (ORDER_ID), LEVE the depth,
-- NextID the next sibling (-1 for the last). Rows with 固定ID 'Y' are copied into new projects.
CREATE TABLE 清单表(ID integer, PARENT_ID integer, LEVE integer, ORDER_ID integer, 编号 varchar(60),
  名称 varchar(400), 单位 varchar(60), 备注 varchar(400), 代号 varchar(30), 计算公式 varchar(600),
  固定ID varchar(2), 第三部份费率 varchar(20), NextID integer, Primary Key(ID));
INSERT INTO 清单表 VALUES(1,-1,1,1,'一','第一部分 建筑安装工程费','公路公里','','JZ','','Y','',27);
INSERT INTO 清单表 VALUES(2,1,2,2,'一','临时工程','公路公里','','','','Y','',6);
INSERT INTO 清单表 VALUES(3,2,3,3,'1','临时道路','km','','','','N','',4);
INSERT INTO 清单表 VALUES(4,2,3,4,'2','临时便桥','m/座','','','','N','',5);
INSERT INTO 清单表 VALUES(5,2,3,5,'3','临时电力、电信线路','km','','','','N','',-1);
INSERT INTO 清单表 VALUES(6,1,2,6,'二','路基工程','km','','','','Y','',11);
INSERT INTO 清单表 VALUES(7,6,3,7,'1','路基土石方','m3','','','','N','',8);
INSERT INTO 清单表 VALUES(8,6,3,8,'2','特殊路基处理','km','','','','N','',9);
INSERT INTO 清单表 VALUES(9,6,3,9,'3','排水工程','km','','','','N','',10);
INSERT INTO 清单表 VALUES(10,6,3,10,'4','防护工程','km','','','','N','',-1);
INSERT INTO 清单表 VALUES(11,1,2,11,'三','路面工程','km','','','','Y','',14);
INSERT INTO 清单表 VALUES(12,11,3,12,'1','沥青混凝土路面','m2','','','','N','',13);
INSERT INTO 清单表 VALUES(13,11,3,13,'2','水泥混凝土路面','m2','','','','N','',-1);
INSERT INTO 清单表 VALUES(14,1,2,14,'四','桥梁涵洞工程','km','','','','Y','',20);
INSERT INTO 清单表 VALUES(15,14,3,15,'1','涵洞','m/道','','','','N','',16);
INSERT INTO 清单表 VALUES(16,14,3,16,'2','小桥','m/座','','','','N','',17);
INSERT INTO 清单表 VALUES(17,14,3,17,'3','中桥','m/座','','','','N','',18);
INSERT INTO 清单表 VALUES(18,14,3,18,'4','大桥','m/座','','','','N','',19);
INSERT INTO 清单表 VALUES(19,14,3,19,'5','特大桥','m/座','','','','N','',-1);
INSERT INTO 清单表 VALUES(20,1,2,20,'五','交叉工程','处','','','','Y','',23);
INSERT INTO 清单表 VALUES(21,20,3,21,'1','平面交叉','处','','','','N','',22);
INSERT INTO 清单表 VALUES(22,20,3,22,'2','互通式立体交叉','处','','','','N','',-1);
INSERT INTO 清单表 VALUES(23,1,2,23,'六','隧道工程','km/座','','','','Y','',24);
INSERT INTO 清单表 VALUES(24,1,2,24,'七','公路设施及预埋管线工程','公路公里','','','','Y','',25);
INSERT INTO 清单表 VALUES(25,1,2,25,'八','绿化及环境保护工程','公路公里','','','','Y','',26);
INSERT INTO 清单表 VALUES(26,1,2,26,'九','管理、养护及服务房屋','m2','','','','Y','',-1);
INSERT INTO 清单表 VALUES(27,-1,1,27,'二','第二部分 设备及工具、器具购置费','公路公里','','SB','','Y','',28);
INSERT INTO 清单表 VALUES(28,-1,1,28,'三','第三部分 工程建设其他费用','公路公里','','QT','','Y','',38);
INSERT INTO 清单表 VALUES(29,28,2,29,'一','土地征用及拆迁补偿费','公路公里','','','','Y','',30);
INSERT INTO 清单表 VALUES(30,28,2,30,'二','建设项目管理费','公路公里','','','','Y','',34);
INSERT INTO 清单表 VALUES(31,30,3,31,'1','建设单位（业主）管理费','公路公里','','','累进法建管费','Y','',32);
INSERT INTO 清单表 VALUES(32,30,3,32,'2','工程质量监督费','公路公里','','','JZ*0.15%','Y','',33);
INSERT INTO 清单表 VALUES(33,30,3,33,'3','工程监理费','公路公里','','','JZ*2%','Y','',-1);
INSERT INTO 清单表 VALUES(34,28,2,34,'三','研究试验费','公路公里','','','','Y','',35);
INSERT INTO 清单表 VALUES(35,28,2,35,'四','建设项目前期工作费','公路公里','','','','Y','',36);
INSERT INTO 清单表 VALUES(36,28,2,36,'五','专项评价（估）费','公路公里','','','','Y','',37);
INSERT INTO 清单表 VALUES(37,28,2,37,'六','建设期贷款利息','公路公里','','DKLX','','Y','',-1);
INSERT INTO 清单表 VALUES(38,-1,1,38,'','第一、二、三部分费用合计','公路公里','','HJ','JZ+SB+QT','Y','',39);
INSERT INTO 清单表 VALUES(39,-1,1,39,'','预备费','元','','YBF','','Y','',42);
INSERT INTO 清单表 VALUES(40,39,2,40,'1','价差预备费','元','','','价差预备费','Y','',41);
INSERT INTO 清单表 VALUES(41,39,2,41,'2','基本预备费','元','','','(HJ-DKLX)*11%','Y','',-1);
INSERT INTO 清单表 VALUES(42,-1,1,42,'','估算总金额','元','','TOTAL','HJ+YBF','Y','',43);
INSERT INTO 清单表 VALUES(43,-1,1,43,'','公路基本造价','公路公里','','JBZJ','TOTAL','Y','',-1);
