-- The delivery list reads its first screen in its stored order (the item-added type, then order
-- number and delivery key number, as the delivered list columns sort): rows of one customer outside
-- the dust box, or of every customer outside it. With these indexes the first screen of a long
-- list is read in that order directly instead of sorting every row of the customer first; the
-- count of the list reads the first index alone.
CREATE INDEX IF NOT EXISTS T_Delivery_ListOrder
    ON T_Delivery (IDCustomer, InDustBox, substr(F00055, 87, 1), F00007, F00159);
CREATE INDEX IF NOT EXISTS T_Delivery_ListOrderAll
    ON T_Delivery (InDustBox, substr(F00055, 87, 1), F00007, F00159);
