-- Saved queries. A query without parameters is a view of its name, and its MSysQueries row
-- selects from that view, so each query is written once. A query with parameters lives in
-- MSysQueries alone, its parameters written :pName.

-- Sub codes of the customers, in the order of their sequence within each customer; the
-- customer load narrows it to one customer.
CREATE VIEW Q_Maker AS
SELECT IDCompanyGroup, GroupSequence, CodeCompany, NameCompany
FROM M_Company
ORDER BY IDCompanyGroup, GroupSequence;

-- Print history, newest first, with the delivery row each entry printed, read by position:
-- print date and time, what was printed, customer, orderer code, order number, delivery key
-- number, delivery quantity, shipment date. Entries whose delivery row is gone (or has no
-- customer) are left out.
CREATE VIEW Q_PrintedLog AS
SELECT T_PrintedLog.PrintDate AS PrintDate,
       T_PrintedLog.PrintForm AS PrintForm,
       T_Delivery.IDCustomer  AS IDCustomer,
       T_Delivery.F00004      AS F00004,
       T_Delivery.F00007      AS F00007,
       T_Delivery.F00159      AS F00159,
       T_Delivery.F00036      AS F00036,
       T_Delivery.F00039      AS F00039
FROM T_PrintedLog INNER JOIN T_Delivery ON T_Delivery.IDData = T_PrintedLog.IDData
WHERE T_Delivery.IDCustomer IS NOT NULL
ORDER BY T_PrintedLog.PrintDate DESC, T_PrintedLog.IDPrintedLog DESC;

-- Layout items, each row carrying its layout's IDReport and ReportName. A layout without items
-- still gives one row (its item columns Null), so that its name can always be read.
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
FROM T_Report LEFT JOIN T_ReportItem ON T_ReportItem.IDReport = T_Report.IDReport
ORDER BY T_Report.IDReport, T_ReportItem.Sequence;

INSERT INTO MSysQueries (Name, SQL) VALUES ('Q_Maker', 'SELECT * FROM Q_Maker');
INSERT INTO MSysQueries (Name, SQL) VALUES ('Q_PrintedLog', 'SELECT * FROM Q_PrintedLog');
INSERT INTO MSysQueries (Name, SQL) VALUES ('Q_Report', 'SELECT * FROM Q_Report');

-- The items of one layout with their item definitions, in drawing order.
INSERT INTO MSysQueries (Name, SQL) VALUES ('Q_ReportItems',
'SELECT Q_Report.*, M_ItemDefinition.* FROM Q_Report LEFT JOIN M_ItemDefinition ON Q_Report.FieldName = M_ItemDefinition.ItemNo WHERE Q_Report.IDReport = :pIDReport ORDER BY Q_Report.Sequence');

-- The package quantities of one delivery row, in package order.
INSERT INTO MSysQueries (Name, SQL) VALUES ('Q_DeliveryQTY',
'SELECT Sequence, Quantity FROM T_DeliveryQTY WHERE IDData = :pIDData ORDER BY Sequence');

-- The rows of one delivery outside the dust box: customer, orderer code, order number and
-- delivery key number.
INSERT INTO MSysQueries (Name, SQL) VALUES ('Q_DeliveryIdentity',
'SELECT * FROM T_Delivery WHERE IDCustomer = :pIDCustomer AND F00004 = :pF00004 AND F00007 = :pF00007 AND F00159 = :pF00159 AND InDustBox = 0 ORDER BY IDData');
