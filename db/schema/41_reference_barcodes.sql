-- Bar-code presets. Absolute presets (P0 = -1) give the widths in printer dots at their
-- resolution; relative presets give the space width (P0) and the bar width relative to it (P1).
INSERT INTO M_BarCode (Name, P0, P1, P2, P3, P4, P5, Resolution) VALUES
('600dpi 標準', -1, 2, 9, 6, 15, 9, 600),
('600dpi 細め', -1, 2, 6, 6, 12, 6, 600),
('600dpi 太め', -1, 3, 9, 9, 18, 9, 600),
('300dpi 標準', -1, 1, 4, 3, 7, 4, 300),
('300dpi 太め', -1, 2, 5, 5, 10, 5, 300),
('1200dpi 標準', -1, 4, 18, 12, 30, 18, 1200),
('600dpi 相対 標準', 3, -1, 0, 0, 0, 0, 600),
('600dpi 相対 太め', 4, -1, 0, 0, 0, 0, 600),
('300dpi 相対 標準', 2, -1, 0, 0, 0, 0, 300),
('300dpi 相対 太め', 3, -1, 0, 0, 0, 0, 300);
