-- Tobrix Pro desktop database (SQLite), schema version 8.
--
-- Builds the database file that ships with the program: every table at the
-- current layout plus the rows the program relies on from its first start.
-- The runner splits this text into statements at semicolons outside quotes
-- and comments and wraps the whole script in one transaction, so there are
-- no transaction statements here. Comments avoid quote marks and semicolons
-- all the same, so that even a naive splitter cuts the text correctly.
--
-- Conventions kept throughout:
--  * Keys the database assigns are INTEGER PRIMARY KEY AUTOINCREMENT: the
--    program takes the highest ID of the table right after an insert as
--    the key of the new row, and AUTOINCREMENT guarantees that a deleted
--    highest key is never handed out again (a stale reference could
--    otherwise find a new row).
--  * Amounts and percents are float(15,2), rates plain float. The data layer
--    rounds before writing, the declaration only makes them read as doubles.
--  * Date columns are declared date. The data layer writes yyyy-mm-dd text
--    so that text comparisons order dates correctly.
--  * No foreign keys: usage checks and explicit deletes keep references whole.

-- One booking of any kind. Commission rows and debts are rows here as well.
-- REMAINDERID: on both legs of the transfer that moves the principal of a
-- debt remainder to the account of that remainder, the key of the remainder
-- row; the transfer is changed and deleted only with it.
CREATE TABLE OPERATION (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  OPERTYPE integer,
  OPERDATE date,
  OPERNUMBER varchar(25),
  DESCRIPTION varchar(255),
  ACCOUNTID integer,
  TACCOUNTID integer,
  ARTICLEID integer,
  PROJECTID integer,
  CONTRAGENTID integer,
  CURRFROMID integer,
  SUMFROM float(15,2),
  RATEFROM float,
  CURRTOID integer,
  SUMTO float(15,2),
  RATETO float,
  PLAN integer,
  OPERID integer,
  ISCOMMISSION integer,
  COMMISSION float(15,2),
  COMMISSIONSUM float(15,2),
  ISSIGN integer,
  COMMISSIONTO float(15,2),
  COMMISSIONSUMTO float(15,2),
  ISSIGNTO integer,
  ISDEBT integer,
  DEBTSTATE integer,
  DATETO date,
  RETURNDATE date,
  PERCENTDEBT float(15,2),
  INPERIOD integer,
  FINESUM float(15,2),
  PAYSUM float(15,2),
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50),
  REMAINDERID integer
);

-- DATEFROM/DATETO and the integer switches below belong to an older
-- per-account filter: the account insert still fills them, nothing reads
-- them. The dates are short-format text, hence varchar rather than date.
CREATE TABLE ACCOUNT (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DESCRIPTION varchar(255),
  NOTE varchar(2048),
  DATEFROM varchar(25),
  DATETO varchar(25),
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
  EDITDATE varchar(50)
);

CREATE TABLE OCURRENCY (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DESCRIPTION varchar(255),
  RATE float,
  CURRUNIT varchar(25),
  RATEINVERT integer,
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50)
);

CREATE TABLE ARTICLE (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DESCRIPTION varchar(255),
  NOTE varchar(2048),
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50)
);

CREATE TABLE PROJECT (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DESCRIPTION varchar(255),
  COMMISSION float(15,2),
  NOTE varchar(2048),
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50)
);

-- Contragents and their groups share one tree hanging from row 0.
CREATE TABLE CONTRAGENT (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DESCRIPTION varchar(255),
  ISGROUP integer,
  PARENTID integer,
  NOTE varchar(2048),
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50)
);

-- LOGIN and PWD hold scrambled bytes (bound as BLOB values, which keep their
-- storage class under the text affinity), later a password hash text.
CREATE TABLE OUSER (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DESCRIPTION varchar(255),
  LOGIN varchar(255),
  PWD varchar(255),
  OUSERID integer,
  EDITOUSERID integer,
  EDITDATE varchar(50)
);

-- One saved journal filter per (user, account). ACCOUNTID -1 is the
-- all-accounts journal. Each IS* column switches the value beside it.
CREATE TABLE OUSERPARAM (
  OUSERID integer,
  ACCOUNTID integer,
  ISINTERVAL integer,
  DATEFROM date,
  DATETO date,
  ISDESCRIPTION integer,
  OPERDESC varchar(255),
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

-- The saved filters of the two debt pages. The rows are only ever updated.
CREATE TABLE DEBT (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255),
  INTERVAL integer,
  DATEFROM date,
  DATETO date,
  ISDESCRIPTION integer,
  OPERDESC varchar(255),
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
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DESCRIPTION varchar(255),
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
  EDITDATE varchar(50)
);

-- Items left out of a report definition, rewritten whole on every save.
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

-- Registry of protected windows and their commands, and the rights on them.
CREATE TABLE FORM (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  FORMNAME varchar(255),
  DESCRIPTION varchar(255)
);

CREATE TABLE ACTION (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  ACTIONNAME varchar(255),
  DESCRIPTION varchar(255),
  FORMID integer
);

CREATE TABLE FORMRIGHT (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  OUSERID integer,
  FORMID integer,
  RIGHT integer
);

CREATE TABLE ACTIONRIGHT (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  OUSERID integer,
  ACTIONID integer,
  RIGHT integer
);

CREATE TABLE OLANGUAGE (
  ID integer NOT NULL PRIMARY KEY,
  DESCRIPTION varchar(255),
  ISMAIN integer
);

CREATE TABLE VERSION (
  INFO integer
);

-- Indexes for the journal, the rights lookups and the contragent tree.
CREATE INDEX IX_OPERATION_ACCDATE ON OPERATION (ACCOUNTID, OPERDATE);
CREATE INDEX IX_OPERATION_OPERDATE ON OPERATION (OPERDATE);
CREATE INDEX IX_OPERATION_OPERTYPE ON OPERATION (OPERTYPE);
CREATE INDEX IX_OPERATION_OPERID ON OPERATION (OPERID);
CREATE INDEX IX_OPERATION_TACCOUNTID ON OPERATION (TACCOUNTID);
CREATE INDEX IX_OPERATION_REMAINDERID ON OPERATION (REMAINDERID);
-- Rows whose date is not in the form the program stores, for the start-up
-- rewrite of text dates (the condition is the one the rewrite writes).
CREATE INDEX IX_OPERATION_ODDDATE ON OPERATION (OPERDATE) WHERE OPERDATE NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]';
CREATE INDEX IX_OPERATION_ODDRETURN ON OPERATION (RETURNDATE) WHERE RETURNDATE NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]';
CREATE INDEX IX_OUSERPARAM_USERACC ON OUSERPARAM (OUSERID, ACCOUNTID);
CREATE INDEX IX_FORMRIGHT_USERFORM ON FORMRIGHT (OUSERID, FORMID);
CREATE INDEX IX_ACTIONRIGHT_USERACT ON ACTIONRIGHT (OUSERID, ACTIONID);
CREATE INDEX IX_ACTION_FORMID ON ACTION (FORMID);
CREATE INDEX IX_CONTRAGENT_PARENTID ON CONTRAGENT (PARENTID);

-- Names that the exchange import looks up. The start-up upgrade adds the
-- same indexes to older files.
CREATE INDEX IX_ACCOUNT_DESCRIPTION ON ACCOUNT (DESCRIPTION);
CREATE INDEX IX_ARTICLE_DESCRIPTION ON ARTICLE (DESCRIPTION);
CREATE INDEX IX_PROJECT_DESCRIPTION ON PROJECT (DESCRIPTION);
CREATE INDEX IX_CONTRAGENT_DESCRIPTION ON CONTRAGENT (DESCRIPTION);
CREATE INDEX IX_OUSER_DESCRIPTION ON OUSER (DESCRIPTION);
CREATE INDEX IX_OCURRENCY_DESCRIPTION ON OCURRENCY (DESCRIPTION);

-- ---------------------------------------------------------------------------
-- Shipped rows. EDITDATE of shipped rows is a fixed text: the column is only
-- displayed, and a fixed value keeps delivered files byte-identical.
-- ---------------------------------------------------------------------------

-- 8 tells the start-up upgrade there is nothing to do.
INSERT INTO VERSION (INFO) VALUES (8);

-- The administrator. An empty LOGIN makes the first successful login store
-- the typed credentials as those of this user.
INSERT INTO OUSER (ID, DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'Администратор', '', '', 1, 1, '01.01.2026 00:00:00');

-- Currency 1 is the base (rate 1 by definition), currency 2 is the reference
-- foreign currency whose rate the entry dialogs offer for sides in 1 or 2.
INSERT INTO OCURRENCY (ID, DESCRIPTION, RATE, CURRUNIT, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'RUB', 1, 'RUB/RUB', 1, 1, '01.01.2026 00:00:00');
INSERT INTO OCURRENCY (ID, DESCRIPTION, RATE, CURRUNIT, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (2, 'USD', 30, 'RUB/USD', 1, 1, '01.01.2026 00:00:00');

-- Legacy columns filled the way the account card fills them for a new one.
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

-- Row 0 is the root of the contragent tree (PARENTID -1), row 1 a contragent.
INSERT INTO CONTRAGENT (ID, DESCRIPTION, ISGROUP, PARENTID, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (0, 'Контрагенты', 1, -1, 1, 1, '01.01.2026 00:00:00');
INSERT INTO CONTRAGENT (ID, DESCRIPTION, ISGROUP, PARENTID, OUSERID, EDITOUSERID, EDITDATE)
  VALUES (1, 'Частное лицо', 0, 0, 1, 1, '01.01.2026 00:00:00');

-- Debt page filters: row 1 debts owed to us, row 2 our debts. Every switch
-- is 0, so no condition applies. The interval bounds stay NULL: INTERVAL 0
-- keeps them out of the filter, and NULL (unlike 0) is a value a date column
-- can hold on both database kinds and that no date comparison ever matches.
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

-- ---------------------------------------------------------------------------
-- Registry. Ids 13, 17, 18 (forms) and 51-65 (actions) are fixed because the
-- upgrades refer to them. 15, 16 (forms) and 47-50 (actions) are left unused
-- because the oldest upgrade path deletes rows with those ids. The rights
-- editor lists the actions of a form by ID, so within a form the ids follow the
-- tool-bar order.
-- ---------------------------------------------------------------------------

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

-- Reference lists: 1-15.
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

-- Operations journal: 16-26, and Export at its fixed 65.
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

-- Reports page: 27-30.
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (27, 'Add', 'Новый отчет', 14);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (28, 'Edit', 'Исправить', 14);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (29, 'Delete', 'Удалить', 14);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (30, 'Calculate', 'Расчитать', 14);

-- Debts owed to us: fixed 51-57, then Print and Export at 66, 67.
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (51, 'Add', 'Новый долг', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (52, 'Edit', 'Исправить', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (53, 'Delete', 'Удалить', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (54, 'Liquidate', 'Погасить', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (55, 'PartialLiquidate', 'Частично', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (56, 'Total', 'Итого', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (57, 'Select', 'Выборка', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (66, 'Print', 'Печать', 17);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (67, 'Export', 'Экспорт', 17);

-- Our debts: fixed 58-64, then Print and Export at 68, 69.
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (58, 'Add', 'Новый долг', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (59, 'Edit', 'Исправить', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (60, 'Delete', 'Удалить', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (61, 'Liquidate', 'Погасить', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (62, 'PartialLiquidate', 'Частично', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (63, 'Total', 'Итого', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (64, 'Select', 'Выборка', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (68, 'Print', 'Печать', 18);
INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (69, 'Export', 'Экспорт', 18);

-- The administrator gets no implicit exemption: without these rows user 1
-- could open none of the lists and would see no protected command.
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 1, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 2, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 3, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 4, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 5, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 13, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 14, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 17, 1);
INSERT INTO FORMRIGHT (OUSERID, FORMID, RIGHT) VALUES (1, 18, 1);

INSERT INTO ACTIONRIGHT (OUSERID, ACTIONID, RIGHT) SELECT 1, ID, 1 FROM ACTION ORDER BY ID;
