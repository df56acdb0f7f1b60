-- Tables of the delivered database.
--
-- Conventions of this file:
--   text columns        VARCHAR(n) with CHECK(length(col) <= n): an over-long value is refused;
--   memo columns        TEXT;
--   whole numbers       INTEGER / SMALLINT;
--   auto numbers        INTEGER PRIMARY KEY AUTOINCREMENT: an id is never given out twice;
--   Yes/No columns      YESNO holding -1 (Yes) and 0 (No), NOT NULL DEFAULT 0;
--   dates               DATETIME holding the text "YYYY-MM-DD HH:MM:SS";
--   exact numbers       CURRENCY (four places) or DECIMAL(p,s);
--   codes and keys      COLLATE NOCASE, so that codes compare without regard to letter case.
-- Every table's PRIMARY KEY is the index a table recordset selects as "PrimaryKey".

-- Saved queries, kept by name. A query's parameters are written :pName in its SQL.
-- Queries without parameters also exist as a view of the same name (30_queries.sql).
CREATE TABLE MSysQueries (
    Name VARCHAR(64) NOT NULL PRIMARY KEY COLLATE NOCASE CHECK(length(Name) <= 64),
    SQL  TEXT NOT NULL
);

-- Version rows. The program accepts the file when the newest row by CreateDate carries its
-- major and minor numbers and a revision from 0 to its own.
CREATE TABLE MSysVersion (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    Version1   SMALLINT NOT NULL,
    Version2   SMALLINT NOT NULL,
    Version3   SMALLINT NOT NULL,
    CreateDate DATETIME NOT NULL
);

-- Delivery rows: one row is one delivery of one customer (one slip, one label per package).
-- Item columns carry the EIAJ items under "F" and the five-digit item number; an item that
-- repeats within one record has one column per repetition ("_" and a two-digit number).
-- Every column accepts Null or has a default: a row may be added with no column set and
-- filled by a later update.
-- The Kanji items F00260 to F00280 of the order and instruction records are cut by their bytes, two
-- a character; a half-width character among them takes one byte, so each column holds as many
-- characters as its item has bytes.
-- F00284 is read by printing and written by nobody; it holds an amount in the foreign
-- currency like F00283, so it takes the same type.
CREATE TABLE T_Delivery (
    IDData            INTEGER PRIMARY KEY AUTOINCREMENT,
    IDCustomer        INTEGER,
    DatetakeIn        DATETIME,
    Version           VARCHAR(2) CHECK(length(Version) <= 2),
    Selected          YESNO NOT NULL DEFAULT 0,
    BeDelete          YESNO NOT NULL DEFAULT 0,
    InDustBox         YESNO NOT NULL DEFAULT 0,
    QuantityType      SMALLINT,
    Quantity          DECIMAL(12,3),
    DateDeliveryPrint DATETIME,
    DateLabelPrint    DATETIME,
    F00001 INTEGER,
    F00002 VARCHAR(4) CHECK(length(F00002) <= 4),
    F00003 DATETIME,
    F00004 VARCHAR(12) COLLATE NOCASE CHECK(length(F00004) <= 12),
    F00005 VARCHAR(12) COLLATE NOCASE CHECK(length(F00005) <= 12),
    F00006 VARCHAR(8) CHECK(length(F00006) <= 8),
    F00007 VARCHAR(23) COLLATE NOCASE CHECK(length(F00007) <= 23),
    F00008 VARCHAR(19) CHECK(length(F00008) <= 19),
    F00009 VARCHAR(1) CHECK(length(F00009) <= 1),
    F00010 VARCHAR(1) CHECK(length(F00010) <= 1),
    F00011 DATETIME,
    F00012 VARCHAR(3) CHECK(length(F00012) <= 3),
    F00013 DECIMAL(13,3),
    F00014 VARCHAR(1) CHECK(length(F00014) <= 1),
    F00015 DECIMAL(12,3),
    F00016 CURRENCY,
    F00017 VARCHAR(1) CHECK(length(F00017) <= 1),
    F00018 VARCHAR(7) CHECK(length(F00018) <= 7),
    F00019 VARCHAR(20) CHECK(length(F00019) <= 20),
    F00020 VARCHAR(1) CHECK(length(F00020) <= 1),
    F00021 VARCHAR(3) CHECK(length(F00021) <= 3),
    F00022 VARCHAR(30) CHECK(length(F00022) <= 30),
    F00023 VARCHAR(25) COLLATE NOCASE CHECK(length(F00023) <= 25),
    F00024 VARCHAR(25) COLLATE NOCASE CHECK(length(F00024) <= 25),
    F00025 INTEGER,
    F00026 VARCHAR(7) CHECK(length(F00026) <= 7),
    F00027 VARCHAR(1) CHECK(length(F00027) <= 1),
    F00028 VARCHAR(8) COLLATE NOCASE CHECK(length(F00028) <= 8),
    F00029 VARCHAR(3) CHECK(length(F00029) <= 3),
    F00030 VARCHAR(1) CHECK(length(F00030) <= 1),
    F00031 DATETIME,
    F00032 DECIMAL(12,3),
    F00033 DATETIME,
    F00034 VARCHAR(8) CHECK(length(F00034) <= 8),
    F00035 DECIMAL(12,3),
    F00036 DECIMAL(12,3),
    F00037 DECIMAL(12,3),
    F00038 INTEGER,
    F00039 DATETIME,
    F00040 DATETIME,
    F00055 VARCHAR(100) CHECK(length(F00055) <= 100),
    F00056 VARCHAR(30) CHECK(length(F00056) <= 30),
    F00057 VARCHAR(1) CHECK(length(F00057) <= 1),
    F00059 VARCHAR(1) CHECK(length(F00059) <= 1),
    F00060 CURRENCY,
    F00061 CURRENCY,
    F00082 VARCHAR(1) CHECK(length(F00082) <= 1),
    F00151 VARCHAR(20) CHECK(length(F00151) <= 20),
    F00152 VARCHAR(8) CHECK(length(F00152) <= 8),
    F00153 VARCHAR(100) CHECK(length(F00153) <= 100),
    F00154 VARCHAR(100) CHECK(length(F00154) <= 100),
    F00155 VARCHAR(30) CHECK(length(F00155) <= 30),
    F00156 VARCHAR(25) CHECK(length(F00156) <= 25),
    F00157 VARCHAR(23) CHECK(length(F00157) <= 23),
    F00158 VARCHAR(20) CHECK(length(F00158) <= 20),
    F00159 VARCHAR(23) COLLATE NOCASE CHECK(length(F00159) <= 23),
    F00160 VARCHAR(20) CHECK(length(F00160) <= 20),
    F00161 VARCHAR(23) CHECK(length(F00161) <= 23),
    F00162 VARCHAR(50) CHECK(length(F00162) <= 50),
    F00163 VARCHAR(23) CHECK(length(F00163) <= 23),
    F00164 VARCHAR(25) CHECK(length(F00164) <= 25),
    F00166 VARCHAR(1) CHECK(length(F00166) <= 1),
    F00167 VARCHAR(2) CHECK(length(F00167) <= 2),
    F00168 VARCHAR(23) CHECK(length(F00168) <= 23),
    F00169 VARCHAR(1) CHECK(length(F00169) <= 1),
    F00170_01 VARCHAR(2) CHECK(length(F00170_01) <= 2),
    F00170_02 VARCHAR(2) CHECK(length(F00170_02) <= 2),
    F00170_03 VARCHAR(2) CHECK(length(F00170_03) <= 2),
    F00171 VARCHAR(20) CHECK(length(F00171) <= 20),
    F00172 VARCHAR(12) CHECK(length(F00172) <= 12),
    F00173 VARCHAR(30) CHECK(length(F00173) <= 30),
    F00174_01 VARCHAR(1) CHECK(length(F00174_01) <= 1),
    F00174_02 VARCHAR(1) CHECK(length(F00174_02) <= 1),
    F00174_03 VARCHAR(1) CHECK(length(F00174_03) <= 1),
    F00174_04 VARCHAR(1) CHECK(length(F00174_04) <= 1),
    F00175_01 VARCHAR(2) CHECK(length(F00175_01) <= 2),
    F00175_02 VARCHAR(2) CHECK(length(F00175_02) <= 2),
    F00175_03 VARCHAR(2) CHECK(length(F00175_03) <= 2),
    F00175_04 VARCHAR(2) CHECK(length(F00175_04) <= 2),
    F00176_01 VARCHAR(1) CHECK(length(F00176_01) <= 1),
    F00176_02 VARCHAR(1) CHECK(length(F00176_02) <= 1),
    F00176_03 VARCHAR(1) CHECK(length(F00176_03) <= 1),
    F00176_04 VARCHAR(1) CHECK(length(F00176_04) <= 1),
    F00177 VARCHAR(1) CHECK(length(F00177) <= 1),
    F00178_01 VARCHAR(3) CHECK(length(F00178_01) <= 3),
    F00178_02 VARCHAR(3) CHECK(length(F00178_02) <= 3),
    F00178_03 VARCHAR(3) CHECK(length(F00178_03) <= 3),
    F00178_04 VARCHAR(3) CHECK(length(F00178_04) <= 3),
    F00178_05 VARCHAR(3) CHECK(length(F00178_05) <= 3),
    F00179 VARCHAR(4) CHECK(length(F00179) <= 4),
    F00180 VARCHAR(10) CHECK(length(F00180) <= 10),
    F00183 VARCHAR(120) CHECK(length(F00183) <= 120),
    F00184 VARCHAR(20) CHECK(length(F00184) <= 20),
    F00185_01 VARCHAR(12) CHECK(length(F00185_01) <= 12),
    F00185_02 VARCHAR(12) CHECK(length(F00185_02) <= 12),
    F00185_03 VARCHAR(12) CHECK(length(F00185_03) <= 12),
    F00185_04 VARCHAR(12) CHECK(length(F00185_04) <= 12),
    F00185_05 VARCHAR(12) CHECK(length(F00185_05) <= 12),
    F00185_06 VARCHAR(12) CHECK(length(F00185_06) <= 12),
    F00185_07 VARCHAR(12) CHECK(length(F00185_07) <= 12),
    F00185_08 VARCHAR(12) CHECK(length(F00185_08) <= 12),
    F00185_09 VARCHAR(12) CHECK(length(F00185_09) <= 12),
    F00185_10 VARCHAR(12) CHECK(length(F00185_10) <= 12),
    F00186_01 VARCHAR(4) CHECK(length(F00186_01) <= 4),
    F00186_02 VARCHAR(4) CHECK(length(F00186_02) <= 4),
    F00186_03 VARCHAR(4) CHECK(length(F00186_03) <= 4),
    F00186_04 VARCHAR(4) CHECK(length(F00186_04) <= 4),
    F00186_05 VARCHAR(4) CHECK(length(F00186_05) <= 4),
    F00186_06 VARCHAR(4) CHECK(length(F00186_06) <= 4),
    F00186_07 VARCHAR(4) CHECK(length(F00186_07) <= 4),
    F00186_08 VARCHAR(4) CHECK(length(F00186_08) <= 4),
    F00186_09 VARCHAR(4) CHECK(length(F00186_09) <= 4),
    F00186_10 VARCHAR(4) CHECK(length(F00186_10) <= 4),
    F00187 VARCHAR(3) CHECK(length(F00187) <= 3),
    F00188 VARCHAR(40) CHECK(length(F00188) <= 40),
    F00189 VARCHAR(2) CHECK(length(F00189) <= 2),
    F00190 DECIMAL(13,3),
    F00191 VARCHAR(3) CHECK(length(F00191) <= 3),
    F00192 VARCHAR(1) CHECK(length(F00192) <= 1),
    F00193 VARCHAR(1) CHECK(length(F00193) <= 1),
    F00194 VARCHAR(1) CHECK(length(F00194) <= 1),
    F00195 VARCHAR(7) CHECK(length(F00195) <= 7),
    F00196 VARCHAR(18) CHECK(length(F00196) <= 18),
    F00257 VARCHAR(1) CHECK(length(F00257) <= 1),
    F00260 VARCHAR(14) CHECK(length(F00260) <= 14),
    F00261 VARCHAR(40) CHECK(length(F00261) <= 40),
    F00262 VARCHAR(60) CHECK(length(F00262) <= 60),
    F00263 VARCHAR(60) CHECK(length(F00263) <= 60),
    F00269 VARCHAR(40) CHECK(length(F00269) <= 40),
    F00270 VARCHAR(100) CHECK(length(F00270) <= 100),
    F00271 VARCHAR(100) CHECK(length(F00271) <= 100),
    F00272 VARCHAR(60) CHECK(length(F00272) <= 60),
    F00273 VARCHAR(40) CHECK(length(F00273) <= 40),
    F00274 VARCHAR(40) CHECK(length(F00274) <= 40),
    F00275 VARCHAR(100) CHECK(length(F00275) <= 100),
    F00276 VARCHAR(50) CHECK(length(F00276) <= 50),
    F00277 VARCHAR(40) CHECK(length(F00277) <= 40),
    F00278 VARCHAR(240) CHECK(length(F00278) <= 240),
    F00279 VARCHAR(40) CHECK(length(F00279) <= 40),
    F00280 VARCHAR(80) CHECK(length(F00280) <= 80),
    F00281 VARCHAR(3) CHECK(length(F00281) <= 3),
    F00282 VARCHAR(17) CHECK(length(F00282) <= 17),
    F00283 DECIMAL(15,3),
    F00284 DECIMAL(15,3),
    F00287 DECIMAL(15,3),
    F00288 DECIMAL(15,3),
    F00301 VARCHAR(17) CHECK(length(F00301) <= 17)
);

-- Package quantities of a delivery row packed by an individual list (QuantityType 3),
-- numbered 1, 2, 3 ... in package order. They belong to their delivery row and go with it.
CREATE TABLE T_DeliveryQTY (
    IDData   INTEGER NOT NULL REFERENCES T_Delivery (IDData) ON DELETE CASCADE,
    Sequence SMALLINT NOT NULL CHECK(Sequence BETWEEN 1 AND 100),
    Quantity CURRENCY,
    PRIMARY KEY (IDData, Sequence)
);

-- Print history: one row per printed slip copy (PrintForm 1 slip, 3 slip with label) and per
-- row whose labels were all printed (2 label, 4 label on the label printer).
-- The history outlives its delivery rows, so IDData refers to T_Delivery without a constraint.
CREATE TABLE T_PrintedLog (
    IDPrintedLog INTEGER PRIMARY KEY AUTOINCREMENT,
    PrintDate    DATETIME NOT NULL,
    PrintForm    SMALLINT NOT NULL,
    IDData       INTEGER NOT NULL
);

-- Customers (orderers), one row each, with their print options.
-- Code and name leave room for blanks around them, which the customer save keeps; the
-- code (12) and name (30) limits themselves are checked by the save.
-- A customer added with only its code and name set loads with every option off.
CREATE TABLE M_CompanyGroup (
    IDCompanyGroup    INTEGER PRIMARY KEY AUTOINCREMENT,
    CodeCompanyGroup  VARCHAR(24) COLLATE NOCASE CHECK(length(CodeCompanyGroup) <= 24),
    NameCompanyGroup  VARCHAR(60) CHECK(length(NameCompanyGroup) <= 60),
    UnUsed            YESNO NOT NULL DEFAULT 0,
    POCombineName     SMALLINT DEFAULT 0,
    POUnityForm       YESNO NOT NULL DEFAULT 0,
    POUnityFormNo     INTEGER DEFAULT 1,
    VendorName        VARCHAR(50) CHECK(length(VendorName) <= 50),
    PODNonDelivery    YESNO NOT NULL DEFAULT 0,
    PODFollowOrder    YESNO NOT NULL DEFAULT 0,
    PODUnitPrice      YESNO NOT NULL DEFAULT 0,
    PODAmount         YESNO NOT NULL DEFAULT 0,
    PODAmountFraction SMALLINT DEFAULT 0,
    PODTax            YESNO NOT NULL DEFAULT 0,
    PODTaxFraction    SMALLINT DEFAULT 0,
    PODSum            YESNO NOT NULL DEFAULT 0,
    PODStamp          YESNO NOT NULL DEFAULT 0,
    PODUsedUsed       YESNO NOT NULL DEFAULT 0,
    POLNonLabel       YESNO NOT NULL DEFAULT 0,
    POLUsedRemarks    YESNO NOT NULL DEFAULT 0,
    POLReverse        YESNO NOT NULL DEFAULT 0,
    POOCustomUsed     YESNO NOT NULL DEFAULT 0,
    POOCustUsedWord   TEXT,
    POORemarks        VARCHAR(16) DEFAULT '' CHECK(length(POORemarks) <= 16),
    POORemarksStart   SMALLINT DEFAULT 0,
    POORemarksLength  SMALLINT DEFAULT 0,
    Optional          SMALLINT DEFAULT 0,
    BarCodeUnique     YESNO NOT NULL DEFAULT 0,
    BarCode1          VARCHAR(64) CHECK(length(BarCode1) <= 64),
    BarCode2          VARCHAR(64) CHECK(length(BarCode2) <= 64)
);

-- Items of a customer's orderer-use column on the slip (slots 0 to 3, and 9 for the fifth item
-- that only the customer-information take-in writes) and of the label's receiver-remarks column
-- (slots 0 to 4). No foreign key ties them to their customer row: the customer library deletes
-- them together with their customer, and ids are never reused, so a row left behind by other
-- means can belong to no other customer.
-- "Index" is a reserved word of the SQL engine: statements write it [Index].
CREATE TABLE M_DeliveryUsed (
    IDCompanyGroup INTEGER NOT NULL,
    [Index]        SMALLINT NOT NULL,
    FieldName      VARCHAR(20) NOT NULL COLLATE NOCASE CHECK(length(FieldName) <= 20),
    Attribute      VARCHAR(8) NOT NULL CHECK(length(Attribute) <= 8),
    Start          INTEGER NOT NULL,
    Length         INTEGER NOT NULL,
    PRIMARY KEY (IDCompanyGroup, [Index])
);

CREATE TABLE M_LabelRemarks (
    IDCompanyGroup INTEGER NOT NULL,
    [Index]        SMALLINT NOT NULL,
    FieldName      VARCHAR(20) NOT NULL COLLATE NOCASE CHECK(length(FieldName) <= 20),
    Attribute      VARCHAR(8) NOT NULL CHECK(length(Attribute) <= 8),
    Start          INTEGER NOT NULL,
    Length         INTEGER NOT NULL,
    PRIMARY KEY (IDCompanyGroup, [Index])
);

-- Sub codes of a customer: the characters of an orderer code after the customer's own code.
-- GroupSequence numbers them within their customer and gives their order everywhere.
CREATE TABLE M_Company (
    IDCompanyGroup INTEGER NOT NULL,
    GroupSequence  INTEGER NOT NULL,
    CodeCompany    VARCHAR(24) NOT NULL DEFAULT '' COLLATE NOCASE CHECK(length(CodeCompany) <= 24),
    NameCompany    VARCHAR(60) NOT NULL DEFAULT '' CHECK(length(NameCompany) <= 60),
    PRIMARY KEY (IDCompanyGroup, GroupSequence)
);

-- Own supplier codes with the company name used under each. Read in the order written
-- (IDMyCode), which is the order of the list in the settings.
CREATE TABLE M_MyCode (
    IDMyCode INTEGER PRIMARY KEY AUTOINCREMENT,
    MyCode   VARCHAR(24) NOT NULL DEFAULT '' COLLATE NOCASE CHECK(length(MyCode) <= 24),
    MyName   VARCHAR(60) NOT NULL DEFAULT '' CHECK(length(MyName) <= 60)
);

-- Bar-code presets. P0 = -1: absolute widths in printer dots (P1 narrow bar, P2 narrow space,
-- P3 wide bar, P4 wide space, P5 gap); any other P0: the space width, with P1 the bar width
-- relative to it. Resolution: the printer resolution (dpi) the preset is meant for.
CREATE TABLE M_BarCode (
    IDBarCode  INTEGER PRIMARY KEY AUTOINCREMENT,
    Name       VARCHAR(40) NOT NULL CHECK(length(Name) <= 40),
    P0         SMALLINT NOT NULL DEFAULT 0,
    P1         SMALLINT NOT NULL DEFAULT 0,
    P2         SMALLINT NOT NULL DEFAULT 0,
    P3         SMALLINT NOT NULL DEFAULT 0,
    P4         SMALLINT NOT NULL DEFAULT 0,
    P5         SMALLINT NOT NULL DEFAULT 0,
    Resolution INTEGER NOT NULL CHECK(Resolution > 0)
);

-- Dictionary of the delivery items: ItemNo is the T_Delivery column, ItemName the caption
-- the list, the column editor and the pickers show (unique: the editor keys by it).
-- ItemAttribute: "9" number, "D" date, "DT" date and time, "X" half-width text,
-- "K" full-width text. ItemLength counts characters; a number counts all its digits,
-- ItemLengthDecimal of them behind the point.
CREATE TABLE M_ItemDefinition (
    ItemNo            VARCHAR(20) NOT NULL PRIMARY KEY COLLATE NOCASE CHECK(length(ItemNo) <= 20),
    ItemName          VARCHAR(30) NOT NULL UNIQUE COLLATE NOCASE CHECK(length(ItemName) <= 30),
    ItemAttribute     VARCHAR(2) NOT NULL CHECK(length(ItemAttribute) <= 2),
    ItemLength        SMALLINT NOT NULL,
    ItemLengthDecimal SMALLINT NOT NULL DEFAULT 0
);

-- The list columns the user chose: display position, item and sort key (SortSeq > 0, in
-- ascending SortSeq). Both writers replace the whole table; the layout save also writes a row
-- for the list's leading type column ("Vantor"), which no query returns.
CREATE TABLE S_Fields (
    SequenceFields INTEGER NOT NULL,
    ItemNo         VARCHAR(20) NOT NULL COLLATE NOCASE CHECK(length(ItemNo) <= 20),
    SortSeq        SMALLINT CHECK(SortSeq BETWEEN 0 AND 255)
);

-- Article master: the orderer's article code to the own code, names and standard quantity.
CREATE TABLE M_Article (
    IDArticle           INTEGER PRIMARY KEY AUTOINCREMENT,
    ArticleCustomerCode VARCHAR(25) NOT NULL DEFAULT '' COLLATE NOCASE CHECK(length(ArticleCustomerCode) <= 25),
    ArticleMyCode       VARCHAR(25) DEFAULT '' COLLATE NOCASE CHECK(length(ArticleMyCode) <= 25),
    ArticleName         VARCHAR(30) DEFAULT '' CHECK(length(ArticleName) <= 30),
    ArticleKanjiName    VARCHAR(30) DEFAULT '' CHECK(length(ArticleKanjiName) <= 30),
    Quantity            CURRENCY DEFAULT 0
);

-- The take-in window's saved file list. The first column is an automatic number, so that it
-- is unique per row (the window keys its rows by it); Sequence counts down from the number of
-- rows, and the list loads in ascending Sequence. Paths may be as long as the file system allows.
CREATE TABLE M_TakeInFile (
    IDTakeInFile INTEGER PRIMARY KEY AUTOINCREMENT,
    Sequence     SMALLINT NOT NULL,
    FilePath     TEXT NOT NULL,
    ShowName     VARCHAR(260) NOT NULL CHECK(length(ShowName) <= 260)
);

-- Layouts of the one-piece slip-and-label form. IDReport 1 is the standard form; a customer's
-- UnityFormNo holds an IDReport. Some names choose a road of their own when printed.
CREATE TABLE T_Report (
    IDReport   INTEGER PRIMARY KEY,
    ReportName VARCHAR(50) NOT NULL CHECK(length(ReportName) <= 50)
);

-- Items of a layout, drawn in ascending Sequence. Type: 1 line, 2 figure by Shape, 3 ellipse,
-- 4 fixed text, 5 delivery field text, 6 Code 39 bar code, 7 field text through a colon list,
-- 10 form overlay, 11 data field of the overlay form, 99 image. Coordinates in 0.01 mm.
-- String: fixed text, colon list, form file path or "<END>", data-field name, image path.
-- Resolution is text read as a number (image items).
CREATE TABLE T_ReportItem (
    IDReportItem INTEGER PRIMARY KEY AUTOINCREMENT,
    IDReport     INTEGER NOT NULL REFERENCES T_Report (IDReport) ON DELETE CASCADE,
    Sequence     INTEGER NOT NULL,
    Type         SMALLINT,
    FieldName    VARCHAR(20) COLLATE NOCASE CHECK(length(FieldName) <= 20),
    X1           DOUBLE,
    Y1           DOUBLE,
    X2           DOUBLE,
    Y2           DOUBLE,
    FontName     VARCHAR(64) CHECK(length(FontName) <= 64),
    FontSize     DOUBLE,
    FontOption   INTEGER,
    String       TEXT,
    FieldStart   INTEGER,
    FieldLength  INTEGER,
    Shape        SMALLINT,
    BorderStyle  SMALLINT,
    BorderWidth  SMALLINT,
    FillStyle    SMALLINT,
    BackStyle    SMALLINT,
    Resolution   VARCHAR(16) CHECK(length(Resolution) <= 16),
    UNIQUE (IDReport, Sequence)
);

-- Original print options a customer may choose (its Optional column holds one ID; 0 none).
-- Printing compares the ID for equality with the values it knows.
CREATE TABLE M_OriginalPrint (
    ID   INTEGER PRIMARY KEY CHECK(ID BETWEEN -32768 AND 32767),
    Name VARCHAR(50) NOT NULL CHECK(length(Name) <= 50)
);
