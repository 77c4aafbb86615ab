-- 清单范本(2003): bill template, table 清单表 in depth-first order (ORDER_ID), LEVE the depth,
-- NextID the next sibling (-1 for the last). Rows with 固定ID 'Y' are copied into new projects.
-- The tender shape: the top row (ORDER_ID 1, the bill total) holds the seven chapters, named
-- with their number ("第100章 总则"); items (101-1) hang directly under their chapter, sub-items
-- (-a) under their item, so that an item number is the item's 编号 followed by the sub-item's.
-- The summary rows follow at the top level in the order of the bid summary form; the day-work
-- total holds the labour, material and machine rows JRGRG, JRGCL, JRGJX; the provisional sum is
-- coded E.
CREATE TABLE 清单表(ID integer, PARENT_ID integer, LEVE integer, ORDER_ID integer, 编号 varchar(60),
  名称 varchar(400), 单位 varchar(60), 备注 varchar(400), 代号 varchar(30), 计算公式 varchar(600),
  固定ID varchar(2), 第三部份费率 varchar(20), NextID integer, Primary Key(ID));
INSERT INTO 清单表 VALUES(1,-1,1,1,'','第100章至第700章清单合计','','','QDHJ','','Y','',77);
INSERT INTO 清单表 VALUES(2,1,2,2,'','第100章 总则','','','Z100','','Y','',13);
INSERT INTO 清单表 VALUES(3,2,3,3,'101-1','保险费','','','','','N','',6);
INSERT INTO 清单表 VALUES(4,3,4,4,'-a','工程一切险','总额','','','','N','',5);
INSERT INTO 清单表 VALUES(5,3,4,5,'-b','第三方责任险','总额','','','','N','',-1);
INSERT INTO 清单表 VALUES(6,2,3,6,'102-1','竣工文件','总额','','','','N','',7);
INSERT INTO 清单表 VALUES(7,2,3,7,'102-2','施工环保费','总额','','','','N','',8);
INSERT INTO 清单表 VALUES(8,2,3,8,'103-1','临时道路修建、养护与拆除（包括原道路的养护费）','总额','','','','N','',9);
INSERT INTO 清单表 VALUES(9,2,3,9,'103-2','临时占地','总额','','','','N','',10);
INSERT INTO 清单表 VALUES(10,2,3,10,'103-3','临时供电设施','总额','','','','N','',11);
INSERT INTO 清单表 VALUES(11,2,3,11,'103-4','电信设施的提供、维修与拆除','总额','','','','N','',12);
INSERT INTO 清单表 VALUES(12,2,3,12,'104-1','承包人驻地建设','总额','','','','N','',-1);
INSERT INTO 清单表 VALUES(13,1,2,13,'','第200章 路基','','','Z200','','Y','',32);
INSERT INTO 清单表 VALUES(14,13,3,14,'202-1','清理与掘除','','','','','N','',17);
INSERT INTO 清单表 VALUES(15,14,4,15,'-a','清理现场','m2','','','','N','',16);
INSERT INTO 清单表 VALUES(16,14,4,16,'-b','砍伐树木','棵','','','','N','',-1);
INSERT INTO 清单表 VALUES(17,13,3,17,'203-1','路基挖方','','','','','N','',21);
INSERT INTO 清单表 VALUES(18,17,4,18,'-a','挖土方','m3','','','','N','',19);
INSERT INTO 清单表 VALUES(19,17,4,19,'-b','挖石方','m3','','','','N','',20);
INSERT INTO 清单表 VALUES(20,17,4,20,'-c','挖淤泥','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(21,13,3,21,'204-1','路基填筑（包括填前压实）','','','','','N','',25);
INSERT INTO 清单表 VALUES(22,21,4,22,'-a','回填土','m3','','','','N','',23);
INSERT INTO 清单表 VALUES(23,21,4,23,'-b','土方','m3','','','','N','',24);
INSERT INTO 清单表 VALUES(24,21,4,24,'-c','石方','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(25,13,3,25,'205-1','软土地基处理','','','','','N','',28);
INSERT INTO 清单表 VALUES(26,25,4,26,'-a','砂垫层','m3','','','','N','',27);
INSERT INTO 清单表 VALUES(27,25,4,27,'-b','塑料排水板','m','','','','N','',-1);
INSERT INTO 清单表 VALUES(28,13,3,28,'207-1','边沟','','','','','N','',30);
INSERT INTO 清单表 VALUES(29,28,4,29,'-a','浆砌片石边沟','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(30,13,3,30,'208-1','植草护坡','m2','','','','N','',31);
INSERT INTO 清单表 VALUES(31,13,3,31,'208-2','浆砌片石护坡','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(32,1,2,32,'','第300章 路面','','','Z300','','Y','',46);
INSERT INTO 清单表 VALUES(33,32,3,33,'302-1','碎石垫层','m2','','','','N','',34);
INSERT INTO 清单表 VALUES(34,32,3,34,'304-1','水泥稳定碎石基层','','','','','N','',36);
INSERT INTO 清单表 VALUES(35,34,4,35,'-a','厚200mm','m2','','','','N','',-1);
INSERT INTO 清单表 VALUES(36,32,3,36,'307-1','透层','m2','','','','N','',37);
INSERT INTO 清单表 VALUES(37,32,3,37,'307-2','粘层','m2','','','','N','',38);
INSERT INTO 清单表 VALUES(38,32,3,38,'308-1','细粒式沥青混凝土面层','','','','','N','',40);
INSERT INTO 清单表 VALUES(39,38,4,39,'-a','厚40mm','m2','','','','N','',-1);
INSERT INTO 清单表 VALUES(40,32,3,40,'308-2','中粒式沥青混凝土面层','','','','','N','',42);
INSERT INTO 清单表 VALUES(41,40,4,41,'-a','厚60mm','m2','','','','N','',-1);
INSERT INTO 清单表 VALUES(42,32,3,42,'308-3','粗粒式沥青混凝土面层','','','','','N','',44);
INSERT INTO 清单表 VALUES(43,42,4,43,'-a','厚80mm','m2','','','','N','',-1);
INSERT INTO 清单表 VALUES(44,32,3,44,'311-1','水泥混凝土面层','','','','','N','',-1);
INSERT INTO 清单表 VALUES(45,44,4,45,'-a','厚260mm','m2','','','','N','',-1);
INSERT INTO 清单表 VALUES(46,1,2,46,'','第400章 桥梁、涵洞','','','Z400','','Y','',59);
INSERT INTO 清单表 VALUES(47,46,3,47,'401-1','桥梁荷载试验','总额','','','','N','',48);
INSERT INTO 清单表 VALUES(48,46,3,48,'403-1','基础钢筋（包括灌注桩、承台、沉桩、沉井等）','','','','','N','',51);
INSERT INTO 清单表 VALUES(49,48,4,49,'-a','光圆钢筋','kg','','','','N','',50);
INSERT INTO 清单表 VALUES(50,48,4,50,'-b','带肋钢筋','kg','','','','N','',-1);
INSERT INTO 清单表 VALUES(51,46,3,51,'404-1','干处挖土方','m3','','','','N','',52);
INSERT INTO 清单表 VALUES(52,46,3,52,'405-1','钻孔灌注桩','','','','','N','',54);
INSERT INTO 清单表 VALUES(53,52,4,53,'-a','φ1.2m','m','','','','N','',-1);
INSERT INTO 清单表 VALUES(54,46,3,54,'410-1','混凝土基础（包括支撑梁、桩基承台，但不包括桩基）','','','','','N','',56);
INSERT INTO 清单表 VALUES(55,54,4,55,'-a','C25混凝土','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(56,46,3,56,'411-1','先张法预应力钢绞线','kg','','','','N','',57);
INSERT INTO 清单表 VALUES(57,46,3,57,'420-1','单孔钢筋混凝土圆管涵','','','','','N','',-1);
INSERT INTO 清单表 VALUES(58,57,4,58,'-a','φ1.0m','m','','','','N','',-1);
INSERT INTO 清单表 VALUES(59,1,2,59,'','第500章 隧道','','','Z500','','Y','',68);
INSERT INTO 清单表 VALUES(60,59,3,60,'502-1','洞口开挖','','','','','N','',63);
INSERT INTO 清单表 VALUES(61,60,4,61,'-a','土方','m3','','','','N','',62);
INSERT INTO 清单表 VALUES(62,60,4,62,'-b','石方','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(63,59,3,63,'503-1','洞身开挖','','','','','N','',66);
INSERT INTO 清单表 VALUES(64,63,4,64,'-a','土方','m3','','','','N','',65);
INSERT INTO 清单表 VALUES(65,63,4,65,'-b','石方','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(66,59,3,66,'505-1','混凝土衬砌','','','','','N','',-1);
INSERT INTO 清单表 VALUES(67,66,4,67,'-a','C25混凝土','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(68,1,2,68,'','第600章 安全设施及预埋管线','','','Z600','','Y','',73);
INSERT INTO 清单表 VALUES(69,68,3,69,'602-1','混凝土护栏','m','','','','N','',70);
INSERT INTO 清单表 VALUES(70,68,3,70,'602-2','波形梁钢护栏','m','','','','N','',71);
INSERT INTO 清单表 VALUES(71,68,3,71,'604-1','单柱式交通标志','个','','','','N','',72);
INSERT INTO 清单表 VALUES(72,68,3,72,'605-1','热熔型涂料路面标线','m2','','','','N','',-1);
INSERT INTO 清单表 VALUES(73,1,2,73,'','第700章 绿化及环境保护','','','Z700','','Y','',-1);
INSERT INTO 清单表 VALUES(74,73,3,74,'702-1','铺设利用的表土','m3','','','','N','',75);
INSERT INTO 清单表 VALUES(75,73,3,75,'703-1','撒播草种','m2','','','','N','',76);
INSERT INTO 清单表 VALUES(76,73,3,76,'704-1','人工种植乔木','棵','','','','N','',-1);
INSERT INTO 清单表 VALUES(77,-1,1,77,'','已包含在清单合计中的专项暂定金额小计','','','ZXJE','ZD','Y','',78);
INSERT INTO 清单表 VALUES(78,-1,1,78,'','清单合计减去专项暂定金额','','','QDJE','QDHJ-ZXJE','Y','',79);
INSERT INTO 清单表 VALUES(79,-1,1,79,'','计日工合计','','','JRG','','Y','',92);
INSERT INTO 清单表 VALUES(80,79,2,80,'','计日工劳务','','','JRGRG','','Y','',84);
INSERT INTO 清单表 VALUES(81,80,3,81,'101','班长','h','','','','N','',82);
INSERT INTO 清单表 VALUES(82,80,3,82,'102','普通工','h','','','','N','',83);
INSERT INTO 清单表 VALUES(83,80,3,83,'103','焊工','h','','','','N','',-1);
INSERT INTO 清单表 VALUES(84,79,2,84,'','计日工材料','','','JRGCL','','Y','',88);
INSERT INTO 清单表 VALUES(85,84,3,85,'201','水泥','t','','','','N','',86);
INSERT INTO 清单表 VALUES(86,84,3,86,'202','钢筋','t','','','','N','',87);
INSERT INTO 清单表 VALUES(87,84,3,87,'203','砂','m3','','','','N','',-1);
INSERT INTO 清单表 VALUES(88,79,2,88,'','计日工机械','','','JRGJX','','Y','',-1);
INSERT INTO 清单表 VALUES(89,88,3,89,'301','装载机','h','','','','N','',90);
INSERT INTO 清单表 VALUES(90,88,3,90,'302','推土机','h','','','','N','',91);
INSERT INTO 清单表 VALUES(91,88,3,91,'303','自卸汽车','h','','','','N','',-1);
INSERT INTO 清单表 VALUES(92,-1,1,92,'','不可预见费（暂定金额）','','','E','QDJE*3%','Y','',93);
INSERT INTO 清单表 VALUES(93,-1,1,93,'','投标价','','','TOTAL','QDHJ+JRG+E','Y','',-1);
