-- Construction-management fee (建设单位管理费) brackets, cumulative method. Bounds in units of
-- 10 000 yuan of the construction and installation total; ranend -1 opens the last bracket;
-- rate in percent. order_id is the order in which the roll-up applies the brackets.
CREATE TABLE 费率文件(ID integer, 文件名 varchar(240), Primary Key(ID));
CREATE TABLE 费率值(mID integer, ransta float, ranend float, rate float, order_id integer, Primary Key(mID, order_id));
INSERT INTO 费率文件 VALUES(1, '部颁2007标准[JTG B06-2007]');
INSERT INTO 费率值 VALUES(1, 0, 500, 3.48, 1);
INSERT INTO 费率值 VALUES(1, 500, 1000, 2.73, 2);
INSERT INTO 费率值 VALUES(1, 1000, 5000, 2.18, 3);
INSERT INTO 费率值 VALUES(1, 5000, 10000, 1.84, 4);
INSERT INTO 费率值 VALUES(1, 10000, 30000, 1.52, 5);
INSERT INTO 费率值 VALUES(1, 30000, 50000, 1.27, 6);
INSERT INTO 费率值 VALUES(1, 50000, 100000, 0.94, 7);
INSERT INTO 费率值 VALUES(1, 100000, 150000, 0.76, 8);
INSERT INTO 费率值 VALUES(1, 150000, 200000, 0.59, 9);
INSERT INTO 费率值 VALUES(1, 200000, 300000, 0.43, 10);
INSERT INTO 费率值 VALUES(1, 300000, -1, 0.32, 11);
