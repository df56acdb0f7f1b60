-- A layout is printed through its item rows: Q_Report gives one row per item, and a layout without
-- items gives none (it names nothing to print; a customer whose form number names it is refused
-- when its rows are loaded for printing).
DROP VIEW Q_Report;
CREATE VIEW Q_Report AS
SELECT T_Report.IDReport        AS IDReport,
       T_Report.ReportName      AS ReportName,
       T_ReportItem.Sequence    AS Sequence,
       T_ReportItem.Type        AS Type,
       T_ReportItem.FieldName   AS FieldName,
       T_ReportItem.X1          AS X1,
       T_ReportItem.Y1          AS Y1,
       T_ReportItem.X2          AS X2,
       T_ReportItem.Y2          AS Y2,
       T_ReportItem.FontName    AS FontName,
       T_ReportItem.FontSize    AS FontSize,
       T_ReportItem.FontOption  AS FontOption,
       T_ReportItem.String      AS String,
       T_ReportItem.FieldStart  AS FieldStart,
       T_ReportItem.FieldLength AS FieldLength,
       T_ReportItem.Shape       AS Shape,
       T_ReportItem.BorderStyle AS BorderStyle,
       T_ReportItem.BorderWidth AS BorderWidth,
       T_ReportItem.FillStyle   AS FillStyle,
       T_ReportItem.BackStyle   AS BackStyle,
       T_ReportItem.Resolution  AS Resolution
FROM T_Report INNER JOIN T_ReportItem ON T_ReportItem.IDReport = T_Report.IDReport
ORDER BY T_Report.IDReport, T_ReportItem.Sequence;

-- The delivered layouts draw by their names (the standard form, the blank layout, the two slip
-- copies, the order forms and the option layout), not by items of their own: each gets one item
-- row that draws nothing (Type 0), so that it is still found by its number. A layout that already
-- has items needs none.
INSERT INTO T_ReportItem (IDReport, Sequence, Type)
SELECT IDReport, 0, 0 FROM T_Report
WHERE IDReport BETWEEN 1 AND 7
  AND ReportName IN ('標準', '( 空白 )', '[DEF01] 納品書 控え', 'Dorvek', 'Vantor 注文書 8', 'Vantor 注文書 7',
                     'Plessaオプション')
  AND NOT EXISTS (SELECT 1 FROM T_ReportItem AS i WHERE i.IDReport = T_Report.IDReport);
