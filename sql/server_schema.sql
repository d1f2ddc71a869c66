/*
  Tobrix Pro server database (Firebird 3), schema version 9.

  Runs on an open connection to a freshly created, empty database: the
  caller issues CREATE DATABASE or CONNECT first (with the connection
  character set UTF8, so that the Cyrillic literals below arrive intact).
  It runs in isql-fb as it is, and through our own splitter, which honours
  SET TERM like isql does. Comments avoid quote marks and semicolons so
  that even a naive splitter cuts the text correctly.

  Run it with every statement committed on its own, never inside one
  enclosing transaction: the server refuses rows for a table whose CREATE
  is not committed yet, and the COMMIT statements below would end such an
  enclosing transaction anyway.

  Same tables and columns as the desktop kind, with these differences:
   * PLAN, and RIGHT in both rights tables, are reserved words here, so the
     columns are OPERATION.OPLAN, FORMRIGHT.FRIGHT and ACTIONRIGHT.ARIGHT.
   * Amounts are decimal(15,2). The operation rates and the commission
     percents carry eight decimals within the same fifteen digits,
     decimal(15,8), the figures the program checks every value against.
     The server upgrade declares them so too.
   * Text columns are explicitly UTF8, whatever the default character set
     of the database. Lengths then count characters, which matters for
     descriptions in the stored-text encoding: 255 source bytes can turn
     into more than 255 bytes of UTF-8, but never into more than 255
     characters.
   * OUSER.SRVUSER names the server account the user logs in as (README,
     Server kind). The server checks the password, so PWD stays empty here.
     The role TOBRIX_USER (every ordinary user works in it), its grants,
     the index on SRVUSER and the triggers that check the rights are made by
     server_rights.sql, which runs after this script.
   * OUSER.LOGIN and OUSER.PWD are binary blobs. They hold scrambled bytes
     that are not valid UTF-8, which the connection's UTF8 character set
     refuses in any text parameter, while a blob keeps them exactly.
   * Keys come from a generator and a before-insert trigger per keyed table
     that fill ID only when the insert leaves it empty. The shipped rows
     give their ids explicitly, and the generators are moved past them at
     the end. Names follow GEN_table_ID and TR_GEN_table_ID, the pattern
     the upgrade uses for FORM and ACTION.
*/

/* One booking of any kind. Commission rows and debts are rows here too. */
/* REMAINDERID: on both legs of the transfer that moves a debt remainder
   principal to the account of the remainder, the key of that remainder row.
   The transfer is changed and deleted only with it. */
CREATE TABLE OPERATION (
  ID integer NOT NULL PRIMARY KEY,
  OPERTYPE integer,
  OPERDATE date,
  OPERNUMBER varchar(25) CHARACTER SET UTF8,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  ACCOUNTID integer,
  TACCOUNTID integer,
  ARTICLEID integer,
  PROJECTID integer,
  CONTRAGENTID integer,
  CURRFROMID integer,
  SUMFROM decimal(15,2),
  RATEFROM decimal(15,8),
  CURRTOID integer,
  SUMTO decimal(15,2),
  RATETO decimal(15,8),
  OPLAN integer,
  OPERID integer,
  ISCOMMISSION integer,
  COMMISSION decimal(15,8),
  COMMISSIONSUM decimal(15,2),
  ISSIGN integer,
  COMMISSIONTO decimal(15,8),
  COMMISSIONSUMTO decimal(15,2),
  ISSIGNTO integer,
  ISDEBT integer,
  DEBTSTATE integer,
  DATETO date,
  RETURNDATE date,
  PERCENTDEBT decimal(15,2),
  INPERIOD integer,
  FINESUM decimal(15,2),
  PAYSUM decimal(15,2),
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8,
  REMAINDERID integer
);

/* DATEFROM, DATETO and the integer switches belong to an older per-account
   filter that the account insert still fills and nothing reads. The dates
   are short-format text, not date values. */
CREATE TABLE ACCOUNT (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  NOTE varchar(2048) CHARACTER SET UTF8,
  DATEFROM varchar(25) CHARACTER SET UTF8,
  DATETO varchar(25) CHARACTER SET UTF8,
  PROJECTID integer,
  ARTICLEID integer,
  CONTRAGENTID integer,
  INTERVAL integer,
  ISDESCRIPTION integer,
  ISARTICLE integer,
  ISPROJECT integer,
  ISCONTRAGENT integer,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8
);

/* The one current rate is kept to four decimals. */
CREATE TABLE OCURRENCY (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  RATE decimal(15,4),
  CURRUNIT varchar(25) CHARACTER SET UTF8,
  RATEINVERT integer,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8
);

CREATE TABLE ARTICLE (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  NOTE varchar(2048) CHARACTER SET UTF8,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8
);

CREATE TABLE PROJECT (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  COMMISSION decimal(15,2),
  NOTE varchar(2048) CHARACTER SET UTF8,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8
);

/* Contragents and their groups share one tree hanging from row 0. */
CREATE TABLE CONTRAGENT (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  ISGROUP integer,
  PARENTID integer,
  NOTE varchar(2048) CHARACTER SET UTF8,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8
);

CREATE TABLE OUSER (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  LOGIN BLOB SUB_TYPE 0,
  PWD BLOB SUB_TYPE 0,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8,
  SRVUSER varchar(31) CHARACTER SET UTF8
);

/* One saved journal filter per (user, account), ACCOUNTID -1 being the
   all-accounts journal. Each IS column switches the value beside it. */
CREATE TABLE OUSERPARAM (
  OUSERID integer,
  ACCOUNTID integer,
  ISINTERVAL integer,
  DATEFROM date,
  DATETO date,
  ISDESCRIPTION integer,
  OPERDESC varchar(255) CHARACTER SET UTF8,
  ISARTICLE integer,
  ARTICLEID integer,
  ISPROJECT integer,
  PROJECTID integer,
  ISCONTRAGENT integer,
  CONTRAGENTID integer,
  ISCURRENCY integer,
  CURRENCYID integer,
  ISOPERTYPE integer,
  OPERTYPE integer,
  ISOPERKIND integer,
  OPERKIND integer
);

/* The saved filters of the two debt pages, only ever updated. */
CREATE TABLE DEBT (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  INTERVAL integer,
  DATEFROM date,
  DATETO date,
  ISDESCRIPTION integer,
  OPERDESC varchar(255) CHARACTER SET UTF8,
  ISARTICLE integer,
  ARTICLEID integer,
  ISPROJECT integer,
  PROJECTID integer,
  ISCONTRAGENT integer,
  CONTRAGENTID integer,
  ISACCOUNT integer,
  ACCOUNTID integer
);

CREATE TABLE REPORT (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  PERIODFLAG integer,
  LASTDAYS integer,
  DATEFROM date,
  DATETO date,
  INCOMEFLAG integer,
  OUTCOMEFLAG integer,
  OPERINCOMEFLAG integer,
  OPEROUTCOMEFLAG integer,
  OPERCONVERTFLAG integer,
  OPERTRANSFERFLAG integer,
  OPERDEBTFROMFLAG integer,
  OPERDEBTTOFLAG integer,
  SHOWPROJECTS integer,
  SHOWARTICLES integer,
  SHOWCONTRAGENTS integer,
  SHOWOPERATIONS integer,
  DEVIDEINCOME integer,
  PLANFLAG integer,
  TOCURR integer,
  REPORTCURRID integer,
  RATEFLAG integer,
  ARTICLEFLAG integer,
  PROJECTFLAG integer,
  CONTRAGENTFLAG integer,
  CURRENCYFLAG integer,
  ACCOUNTFLAG integer,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50) CHARACTER SET UTF8
);

/* Items left out of a report definition, rewritten whole on every save. */
CREATE TABLE ARTICLEPARAM (
  REPORTID integer,
  ARTICLEID integer,
  ARTICLEFLAG integer
);

CREATE TABLE PROJECTPARAM (
  REPORTID integer,
  PROJECTID integer,
  PROJECTFLAG integer
);

CREATE TABLE CONTRAGENTPARAM (
  REPORTID integer,
  CONTRAGENTID integer,
  CONTRAGENTFLAG integer
);

CREATE TABLE CURRENCYPARAM (
  REPORTID integer,
  CURRENCYID integer,
  CURRENCYFLAG integer
);

CREATE TABLE ACCOUNTPARAM (
  REPORTID integer,
  ACCOUNTID integer,
  ACCOUNTFLAG integer
);

/* Registry of protected windows and their commands, and the rights on them. */
CREATE TABLE FORM (
  ID integer NOT NULL PRIMARY KEY,
  FORMNAME varchar(255) CHARACTER SET UTF8,
  DESCRIPTION varchar(255) CHARACTER SET UTF8
);

CREATE TABLE ACTION (
  ID integer NOT NULL PRIMARY KEY,
  ACTIONNAME varchar(255) CHARACTER SET UTF8,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  FORMID integer
);

CREATE TABLE FORMRIGHT (
  ID integer NOT NULL PRIMARY KEY,
  OUSERID integer,
  FORMID integer,
  FRIGHT integer
);

CREATE TABLE ACTIONRIGHT (
  ID integer NOT NULL PRIMARY KEY,
  OUSERID integer,
  ACTIONID integer,
  ARIGHT integer
);

CREATE TABLE OLANGUAGE (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255) CHARACTER SET UTF8,
  ISMAIN integer
);

CREATE TABLE VERSION (
  INFO integer
);

/* Indexes for the journal, the rights lookups and the contragent tree. */
CREATE INDEX IX_OPERATION_ACCDATE ON OPERATION (ACCOUNTID, OPERDATE);
CREATE INDEX IX_OPERATION_OPERDATE ON OPERATION (OPERDATE);
CREATE INDEX IX_OPERATION_OPERTYPE ON OPERATION (OPERTYPE);
CREATE INDEX IX_OPERATION_OPERID ON OPERATION (OPERID);
CREATE INDEX IX_OPERATION_TACCOUNTID ON OPERATION (TACCOUNTID);
CREATE INDEX IX_OPERATION_REMAINDERID ON OPERATION (REMAINDERID);
CREATE INDEX IX_OUSERPARAM_USERACC ON OUSERPARAM (OUSERID, ACCOUNTID);
CREATE INDEX IX_FORMRIGHT_USERFORM ON FORMRIGHT (OUSERID, FORMID);
CREATE INDEX IX_ACTIONRIGHT_USERACT ON ACTIONRIGHT (OUSERID, ACTIONID);
CREATE INDEX IX_ACTION_FORMID ON ACTION (FORMID);
CREATE INDEX IX_CONTRAGENT_PARENTID ON CONTRAGENT (PARENTID);

/* The journal's order by day (and by key), ties by key, in both directions:
   the server walks an index in a statement's order only when the index has
   exactly its columns and direction, and the journal opens on the last rows
   of that order and reads the rest on in slices. The server upgrade adds
   them to older databases. */
CREATE INDEX IX_OPERATION_DATEID ON OPERATION (OPERDATE, ID);
CREATE DESCENDING INDEX IX_OPERATION_DATEID_DESC ON OPERATION (OPERDATE, ID);
CREATE INDEX IX_OPERATION_ACCDATEID ON OPERATION (ACCOUNTID, OPERDATE, ID);
CREATE DESCENDING INDEX IX_OPERATION_ACCDATEID_DESC ON OPERATION (ACCOUNTID, OPERDATE, ID);
CREATE DESCENDING INDEX IX_OPERATION_ID_DESC ON OPERATION (ID);

/* Names that the exchange import looks up. The server upgrade adds the
   same indexes to older databases. */
CREATE INDEX IX_ACCOUNT_DESCRIPTION ON ACCOUNT (DESCRIPTION);
CREATE INDEX IX_ARTICLE_DESCRIPTION ON ARTICLE (DESCRIPTION);
CREATE INDEX IX_PROJECT_DESCRIPTION ON PROJECT (DESCRIPTION);
CREATE INDEX IX_CONTRAGENT_DESCRIPTION ON CONTRAGENT (DESCRIPTION);
CREATE INDEX IX_OUSER_DESCRIPTION ON OUSER (DESCRIPTION);
CREATE INDEX IX_OCURRENCY_DESCRIPTION ON OCURRENCY (DESCRIPTION);

/* Key generators. DEBT and OLANGUAGE have none: their ids are always given. */
CREATE GENERATOR GEN_OPERATION_ID;
CREATE GENERATOR GEN_ACCOUNT_ID;
CREATE GENERATOR GEN_OCURRENCY_ID;
CREATE GENERATOR GEN_ARTICLE_ID;
CREATE GENERATOR GEN_PROJECT_ID;
CREATE GENERATOR GEN_CONTRAGENT_ID;
CREATE GENERATOR GEN_OUSER_ID;
CREATE GENERATOR GEN_REPORT_ID;
CREATE GENERATOR GEN_FORM_ID;
CREATE GENERATOR GEN_ACTION_ID;
CREATE GENERATOR GEN_FORMRIGHT_ID;
CREATE GENERATOR GEN_ACTIONRIGHT_ID;

SET TERM ^ ;

CREATE TRIGGER TR_GEN_OPERATION_ID FOR OPERATION ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_OPERATION_ID,1);
END^

CREATE TRIGGER TR_GEN_ACCOUNT_ID FOR ACCOUNT ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_ACCOUNT_ID,1);
END^

CREATE TRIGGER TR_GEN_OCURRENCY_ID FOR OCURRENCY ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_OCURRENCY_ID,1);
END^

CREATE TRIGGER TR_GEN_ARTICLE_ID FOR ARTICLE ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_ARTICLE_ID,1);
END^

CREATE TRIGGER TR_GEN_PROJECT_ID FOR PROJECT ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_PROJECT_ID,1);
END^

CREATE TRIGGER TR_GEN_CONTRAGENT_ID FOR CONTRAGENT ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_CONTRAGENT_ID,1);
END^

CREATE TRIGGER TR_GEN_OUSER_ID FOR OUSER ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_OUSER_ID,1);
END^

CREATE TRIGGER TR_GEN_REPORT_ID FOR REPORT ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_REPORT_ID,1);
END^

CREATE TRIGGER TR_GEN_FORM_ID FOR FORM ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_FORM_ID,1);
END^

CREATE TRIGGER TR_GEN_ACTION_ID FOR ACTION ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_ACTION_ID,1);
END^

CREATE TRIGGER TR_GEN_FORMRIGHT_ID FOR FORMRIGHT ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_FORMRIGHT_ID,1);
END^

CREATE TRIGGER TR_GEN_ACTIONRIGHT_ID FOR ACTIONRIGHT ACTIVE BEFORE INSERT POSITION 0 AS BEGIN
IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GEN_ACTIONRIGHT_ID,1);
END^

SET TERM ; ^

/* Rows can go into the new tables only once their metadata is committed.
   isql commits DDL by itself unless AUTODDL is off. */
COMMIT;

/* Shipped rows. EDITDATE of shipped rows is a fixed text: the column is
   only displayed, and a fixed value keeps delivered databases identical. */

/* 9 tells the start-up upgrade there is nothing to do. */
INSERT INTO VERSION (INFO) VALUES (9);

/* The administrator. An empty LOGIN makes the first set-up take the typed
   login as this user's; the server checks the password, so PWD stays NULL. */
INSERT INTO OUSER (ID, DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'Администратор', '', NULL, 1, 1, '01.01.2026 00:00:00');

/* Currency 1 is the base (rate 1 by definition), currency 2 the reference
   foreign currency whose rate the entry dialogs offer for sides in 1 or 2. */
INSERT INTO OCURRENCY (ID, DESCRIPTION, RATE, CURRUNIT, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'RUB', 1, 'RUB/RUB', 1, 1, '01.01.2026 00:00:00');
INSERT INTO OCURRENCY (ID, DESCRIPTION, RATE, CURRUNIT, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (2, 'USD', 30, 'RUB/USD', 1, 1, '01.01.2026 00:00:00');

/* Legacy columns filled the way the account card fills them for a new one. */
INSERT INTO ACCOUNT (ID, DESCRIPTION, DATEFROM, DATETO, PROJECTID, ARTICLEID, CONTRAGENTID,
                     INTERVAL, ISDESCRIPTION, ISARTICLE, ISPROJECT, ISCONTRAGENT,
                     OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'Основной счет', '01.01.2026', '01.01.2026', 1, 1, 1,
          0, 0, 0, 0, 0, 1, 1, '01.01.2026 00:00:00');

INSERT INTO ARTICLE (ID, DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'Доходы', 1, 1, '01.01.2026 00:00:00');
INSERT INTO ARTICLE (ID, DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (2, 'Расходы', 1, 1, '01.01.2026 00:00:00');

INSERT INTO PROJECT (ID, DESCRIPTION, COMMISSION, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'Основной проект', 0, 1, 1, '01.01.2026 00:00:00');
INSERT INTO PROJECT (ID, DESCRIPTION, COMMISSION, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (2, 'Семья', 0, 1, 1, '01.01.2026 00:00:00');
INSERT INTO PROJECT (ID, DESCRIPTION, COMMISSION, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (3, 'Работа', 0, 1, 1, '01.01.2026 00:00:00');

/* Row 0 is the root of the contragent tree (PARENTID -1), row 1 a contragent. */
INSERT INTO CONTRAGENT (ID, DESCRIPTION, ISGROUP, PARENTID, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (0, 'Контрагенты', 1, -1, 1, 1, '01.01.2026 00:00:00');
INSERT INTO CONTRAGENT (ID, DESCRIPTION, ISGROUP, PARENTID, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'Частное лицо', 0, 0, 1, 1, '01.01.2026 00:00:00');

/* Debt page filters: row 1 debts owed to us, row 2 our debts. Every switch
   is 0, so no condition applies. The interval bounds stay NULL: INTERVAL 0
   keeps them out of the filter, and NULL (unlike 0) is a value a date
   column can hold, one that no date comparison ever matches. */
INSERT INTO DEBT (ID, DESCRIPTION, INTERVAL, DATEFROM, DATETO, ISDESCRIPTION, OPERDESC,
                  ISARTICLE, ARTICLEID, ISPROJECT, PROJECTID, ISCONTRAGENT, CONTRAGENTID,
                  ISACCOUNT, ACCOUNTID)
  VALUES (1, '0', 0, NULL, NULL, 0, '', 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO DEBT (ID, DESCRIPTION, INTERVAL, DATEFROM, DATETO, ISDESCRIPTION, OPERDESC,
                  ISARTICLE, ARTICLEID, ISPROJECT, PROJECTID, ISCONTRAGENT, CONTRAGENTID,
                  ISACCOUNT, ACCOUNTID)
  VALUES (2, '0', 0, NULL, NULL, 0, '', 0, 0, 0, 0, 0, 0, 0, 0);

INSERT INTO OLANGUAGE (ID, DESCRIPTION, ISMAIN) VALUES (1, 'Русский', 1);
INSERT INTO OLANGUAGE (ID, DESCRIPTION, ISMAIN) VALUES (2, 'English', 0);

/* Registry. Ids 13, 17, 18 (forms) and 51-65 (actions) are fixed because
   the upgrades refer to them. 15, 16 (forms) and 47-50 (actions) are left
   unused because the oldest desktop upgrade path deletes rows with those
   ids. The rights editor lists the actions of a form by ID, so within a
   form the ids follow the tool-bar order. */

INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (1, 'ArticleListForm', 'Статьи');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (2, 'ProjectListForm', 'Проекты');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (3, 'ContragentListForm', 'Контрагенты');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (4, 'AccountListForm', 'Счета');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (5, 'CurrencyListForm', 'Валюты');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (6, 'UserListForm', 'Пользователи');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (7, 'UserRightForm', 'Права пользователей');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (13, 'MainForm', 'Операции по счетам');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (14, 'MainForm1', 'Отчеты');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (17, 'MainForm2', 'Нам должны');
INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (18, 'MainForm3', 'Мы должны');

/* Reference lists: 1-15. */
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (1, 'Add', 'Добавить', 1);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (2, 'Edit', 'Исправить', 1);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (3, 'Delete', 'Удалить', 1);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (4, 'Add', 'Добавить', 2);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (5, 'Edit', 'Исправить', 2);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (6, 'Delete', 'Удалить', 2);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (7, 'Add', 'Добавить', 3);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (8, 'Edit', 'Исправить', 3);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (9, 'Delete', 'Удалить', 3);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (10, 'Add', 'Добавить', 4);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (11, 'Edit', 'Исправить', 4);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (12, 'Delete', 'Удалить', 4);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (13, 'Add', 'Добавить', 5);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (14, 'Edit', 'Исправить', 5);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (15, 'Delete', 'Удалить', 5);

/* Operations journal: 16-26, and Export at its fixed 65. */
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (16, 'Income', 'Приход', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (17, 'Outcome', 'Расход', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (18, 'Convert', 'Конвертация', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (19, 'Transfer', 'Перевод', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (20, 'Copy', 'Копировать', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (21, 'Edit', 'Исправить', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (22, 'Delete', 'Удалить', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (23, 'State', 'Состояние', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (24, 'Total', 'Итого', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (25, 'Select', 'Выборка', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (26, 'Print', 'Печать', 13);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (65, 'Export', 'Экспорт', 13);

/* Reports page: 27-30. */
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (27, 'Add', 'Новый отчет', 14);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (28, 'Edit', 'Исправить', 14);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (29, 'Delete', 'Удалить', 14);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (30, 'Calculate', 'Расчитать', 14);

/* Debts owed to us: fixed 51-57, then Print and Export at 66, 67. */
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (51, 'Add', 'Новый долг', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (52, 'Edit', 'Исправить', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (53, 'Delete', 'Удалить', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (54, 'Liquidate', 'Погасить', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (55, 'PartialLiquidate', 'Частично', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (56, 'Total', 'Итого', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (57, 'Select', 'Выборка', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (66, 'Print', 'Печать', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (67, 'Export', 'Экспорт', 17);

/* Our debts: fixed 58-64, then Print and Export at 68, 69. */
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (58, 'Add', 'Новый долг', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (59, 'Edit', 'Исправить', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (60, 'Delete', 'Удалить', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (61, 'Liquidate', 'Погасить', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (62, 'PartialLiquidate', 'Частично', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (63, 'Total', 'Итого', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (64, 'Select', 'Выборка', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (68, 'Print', 'Печать', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (69, 'Export', 'Экспорт', 18);

/* The administrator gets no implicit exemption: without these rows user 1
   could open none of the lists and would see no protected command. Their
   keys come from the triggers. */
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 1, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 2, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 3, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 4, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 5, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 13, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 14, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 17, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (1, 18, 1);

INSERT INTO ACTIONRIGHT (OUSERID, ACTIONID, ARIGHT) SELECT 1, ID, 1 FROM ACTION ORDER BY ID;

/* Move every generator to the highest id its table holds, so that the next
   generated key follows the shipped rows. Adding the difference through
   GEN_ID lands exactly on that value whatever the generator held, and
   behaves the same on every server version, unlike RESTART WITH, whose
   meaning changed between versions. */
SET TERM ^ ;

EXECUTE BLOCK AS
  DECLARE M BIGINT;
BEGIN
  M = (SELECT COALESCE(MAX(ID), 0) FROM OPERATION);
  M = GEN_ID(GEN_OPERATION_ID, M - GEN_ID(GEN_OPERATION_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM ACCOUNT);
  M = GEN_ID(GEN_ACCOUNT_ID, M - GEN_ID(GEN_ACCOUNT_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM OCURRENCY);
  M = GEN_ID(GEN_OCURRENCY_ID, M - GEN_ID(GEN_OCURRENCY_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM ARTICLE);
  M = GEN_ID(GEN_ARTICLE_ID, M - GEN_ID(GEN_ARTICLE_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM PROJECT);
  M = GEN_ID(GEN_PROJECT_ID, M - GEN_ID(GEN_PROJECT_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM CONTRAGENT);
  M = GEN_ID(GEN_CONTRAGENT_ID, M - GEN_ID(GEN_CONTRAGENT_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM OUSER);
  M = GEN_ID(GEN_OUSER_ID, M - GEN_ID(GEN_OUSER_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM REPORT);
  M = GEN_ID(GEN_REPORT_ID, M - GEN_ID(GEN_REPORT_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM FORM);
  M = GEN_ID(GEN_FORM_ID, M - GEN_ID(GEN_FORM_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM ACTION);
  M = GEN_ID(GEN_ACTION_ID, M - GEN_ID(GEN_ACTION_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM FORMRIGHT);
  M = GEN_ID(GEN_FORMRIGHT_ID, M - GEN_ID(GEN_FORMRIGHT_ID, 0));
  M = (SELECT COALESCE(MAX(ID), 0) FROM ACTIONRIGHT);
  M = GEN_ID(GEN_ACTIONRIGHT_ID, M - GEN_ID(GEN_ACTIONRIGHT_ID, 0));
END^

SET TERM ; ^

COMMIT;
