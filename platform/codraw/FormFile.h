#pragma once
// Form files (.FED): a fixed drawing and named data fields that a job prints with its own data.
//
// The format is UTF-8 text, one item a line, coordinates in 0.01 mm from the form's origin:
//
//   NALOFORM 1                                   first line, always
//   # a comment; blank lines are skipped
//   line X1 Y1 X2 Y2
//   box X1 Y1 X2 Y2 RADIUS PATTERN               PATTERN as CoSetPattern, RADIUS in 0.01 mm
//   circle X1 Y1 X2 Y2
//   text X Y LENGTH SIZE ALIGN TEXT              the rest of the line is the text; SIZE in points,
//                                                ALIGN 1 start, 2 end, 3 centred, 4 spread
//   field DNAME X Y LENGTH SIZE ALIGN            a data field: the value is drawn as a text item
//   barfield BNAME X1 Y1 X2 Y2                   a bar-code field: the value as Code 39 in the box
//
// Field names start with "D" (data) or "B" (bar code) and hold no blanks.
#include <QString>
#include <vector>

namespace codraw {

struct FormItem {
    enum Kind { Line, Box, Circle, Text, Field, BarField } kind = Line;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // Text/Field: x1, y1 the top left, x2 the length
    int radius = 0, pattern = 1;          // Box
    int size = 0, align = 1;              // Text, Field
    QString text;                         // Text: the text; Field, BarField: the name
};

struct Form {
    std::vector<FormItem> items;
    const FormItem *field(const QString &name, FormItem::Kind kind) const;
};

enum class FormLoad { Ok, Missing, ForeignFormat, BadItem };
// Reads a form file; on anything but Ok the form is left empty.
FormLoad loadForm(const QString &path, Form *form);

}  // namespace codraw
