-- Indexes beyond the primary keys.

-- One delivery is known by customer, orderer code, order number and delivery key number among
-- the rows outside the dust box; data entry asks without the orderer code. Both lookups start
-- with customer, order number and delivery key number, which also serves the customer lists.
CREATE INDEX T_Delivery_Identity ON T_Delivery (IDCustomer, F00007, F00159, F00004, InDustBox);
-- Automatic deletion looks for rows by shipment date.
CREATE INDEX T_Delivery_Shipment ON T_Delivery (F00039);
-- The marks are cleared and acted on by whole-table statements: the take-in clears the
-- selection once per run and the replacement marks once per delivery instruction, deletes the
-- marked rows after each one, and the export, the list's dust-box and delete commands and the
-- dust-box listing all look for marked rows. Only marked rows enter these indexes, so those
-- statements read the few marked rows instead of the whole table. The planner uses them for
-- conditions written exactly as here ("Selected <> 0"), the form every statement uses.
CREATE INDEX T_Delivery_Selected ON T_Delivery (Selected) WHERE Selected <> 0;
CREATE INDEX T_Delivery_BeDelete ON T_Delivery (BeDelete) WHERE BeDelete <> 0;
CREATE INDEX T_Delivery_InDustBox ON T_Delivery (InDustBox) WHERE InDustBox <> 0;

CREATE INDEX T_PrintedLog_IDData ON T_PrintedLog (IDData);
CREATE INDEX T_PrintedLog_PrintDate ON T_PrintedLog (PrintDate);

-- Customers are loaded in code order and looked up by code. Codes are not unique here: the
-- customer save keeps codes apart by its own exact rule.
CREATE INDEX M_CompanyGroup_Code ON M_CompanyGroup (CodeCompanyGroup);

CREATE INDEX M_Company_Code ON M_Company (IDCompanyGroup, CodeCompany);

-- A second article with the same orderer's article code is refused (duplicate key).
CREATE UNIQUE INDEX M_Article_CustomerCode ON M_Article (ArticleCustomerCode);

CREATE INDEX S_Fields_Sequence ON S_Fields (SequenceFields);
CREATE INDEX M_TakeInFile_Sequence ON M_TakeInFile (Sequence);
