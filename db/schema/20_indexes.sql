-- Indexes beyond the primary keys.

-- One delivery is known by customer, orderer code, order number and delivery key number among
-- the rows outside the dust box; data entry asks without the orderer code. Both lookups start
-- with customer, order number and delivery key number, which also serves the customer lists.
CREATE INDEX T_Delivery_Identity ON T_Delivery (IDCustomer, F00007, F00159, F00004, InDustBox);
-- Automatic deletion looks for rows by shipment date.
CREATE INDEX T_Delivery_Shipment ON T_Delivery (F00039);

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
