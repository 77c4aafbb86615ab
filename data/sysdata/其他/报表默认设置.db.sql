-- Default report page settings of new projects.
 Create  TABLE 报表设置(  纵_左 float DEFAULT 20  ,纵_右 float DEFAULT 15  ,纵_上 float DEFAULT 15  ,纵_下 float DEFAULT 15  ,横_左 float DEFAULT 20  ,横_右 float DEFAULT 15  ,横_上 float DEFAULT 15  ,横_下 float DEFAULT 15  ,水平居中 varchar(2) DEFAULT '否'  ,页码设置 varchar(100)  ,连续页码 varchar(2) DEFAULT '是'  ) ;
insert into 报表设置(纵_左,纵_右,纵_上,纵_下,横_左,横_右,横_上,横_下,水平居中,页码设置,连续页码) values(20,15,15,15,20,15,15,15,'否','第*页 共&页','是');
