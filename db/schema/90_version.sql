-- The version this file is made for: 5.0.211.
INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) VALUES (5, 0, 211, '2024-04-01 00:00:00');
