-- The delivery list reads its first screen in its stored order (the item-added type, then order
-- number and delivery key number, as the delivered list columns sort). With this index the first
-- screen of one customer's long list is read in that order directly instead of sorting every row
-- of the customer first; the count of the list reads the index alone. (Rows of every customer are
-- left to the identity index: an index in list order over all customers would make their count
-- read every row.)
CREATE INDEX IF NOT EXISTS T_Delivery_ListOrder
    ON T_Delivery (IDCustomer, InDustBox, substr(F00055, 87, 1), F00007, F00159);
