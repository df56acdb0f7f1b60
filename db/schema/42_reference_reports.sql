-- Layouts of the one-piece form. 1 is the standard form, drawn without layout items.
-- The others are the layouts whose names choose a road of their own when printed:
-- "( 空白 )" draws nothing, "[DEF01] 納品書 控え" and "Dorvek" draw a copy of the standard slip,
-- "Vantor 注文書 8", "Vantor 注文書 7" and "Plessaオプション" draw their items with rules of their own.
-- Their item rows (T_ReportItem) come with the layouts' own definitions.
INSERT INTO T_Report (IDReport, ReportName) VALUES
(1, '標準'),
(2, '( 空白 )'),
(3, '[DEF01] 納品書 控え'),
(4, 'Dorvek'),
(5, 'Vantor 注文書 8'),
(6, 'Vantor 注文書 7'),
(7, 'Plessaオプション');

-- Original print options. Printing compares a customer's option with these ids for equality.
INSERT INTO M_OriginalPrint (ID, Name) VALUES
(1, '荷札数量 小数表示'),
(2, 'ﾊﾞｰｺｰﾄﾞ 末尾空白'),
(3, '荷札数量 小数表示 + ﾊﾞｰｺｰﾄﾞ 末尾空白'),
(4, '発注者使用欄 明細備考'),
(5, '現品票'),
(16, '検査区分 詳細'),
(32, '受注者名 ｻﾌﾞｺｰﾄﾞ付き'),
(64, '納品ｷｰ番号に注文番号'),
(128, '一体帳票 条件付き'),
(256, '荷札控え'),
(512, '請求書'),
(1024, '発注者備考 34文字'),
(2048, '備考 中段印字'),
(4096, '発注者備考 50文字'),
(8192, '税抜き注記'),
(32767, '再発行ﾏｰｸ');
