/*
 * Keeps the process-wide state of a print job and passes the drawing calls to the CoDraw library,
 * all on one shared work area. Statuses wrapped in libraryCall leave a function name and a CP932
 * text behind, which GetError hands out. PrintStart opens a job and resets most settings, drawing
 * calls and NewPage follow, and PrintEnd or PrintCancel closes it; a job still open at process
 * exit is cancelled. Margins and sheet position are only stored here for readers of the state: the
 * drawing functions below pass their coordinates on unchanged.
 */
#include "DrawEngine.h"

#include "JorvDraw.h"
#include "common/SjisText.h"
#include "platform/codraw/CoDraw.h"

#include <algorithm>
#include <cstring>

namespace jorvdraw {

namespace {

// PrintStart copies these values so that one job's bar-code settings do not reach the next. They
// match the initial values in Engine and in BarcodeInfoRecord, and the three must be changed
// together.
constexpr int32_t StartBarcodeInfo[7] = {3, -1, 0, 0, 0, 0, 28};

struct Engine {
    // True only after a PrintStart that returned 0, until the job is ended or cancelled or another
    // start fails. The shutdown guard relies on it.
    bool jobOpen = false;
    int32_t formOffsetX = 0, formOffsetY = 0;
    int32_t sheetPosition = 0;
    // Unlike the form offsets and the sheet position, these are not reset by PrintStart and carry
    // over from job to job.
    int32_t barcodeOffsetX = 0, barcodeOffsetY = 0;
    int32_t barcodeInfo[7] = {3, -1, 0, 0, 0, 0, 28};
    QByteArray lastFunction;   // CP932
    QByteArray lastMessage;    // CP932
};

// Never destroyed: the shutdown guard below still reads it while static objects go away.
Engine &engine()
{
    static auto *e = new Engine;
    return *e;
}

// The work area lives as long as the process; an open job is cancelled when the process ends,
// never when a thread starts or ends (helper threads of Qt or CUPS must not lose a job).
struct ShutdownGuard {
    ~ShutdownGuard() { detail::shutdown(); }
};
// Its destructor runs at normal process exit, while the engine state and the work area still
// exist.
ShutdownGuard g_shutdownGuard;

struct StatusText { int code; const char *text; };
// The list does not own its entries. They live as long as the table because the rows are
// brace-initialised in place; a row built from a temporary list would be left pointing at nothing.
struct FunctionTexts { const char *name; std::initializer_list<StatusText> texts; };

// Looked up by the exact name given to libraryCall, since one code means different things in
// different functions: -5 is a printing error for CoTerm but a lack of spool disk space for
// CoAbort. A function without a row gets the unknown-error text for every nonzero status.
const FunctionTexts StatusTable[] = {
    {"CoSetPrinterDriver", {{-1, "-1 : 初期化関数 実行済"}, {-4, "-4 : ﾒﾓﾘ 確保ｴﾗｰ"}}},
    {"CoInitName",
     {{-1, "-1 : 出力先ﾊﾟﾗﾒｰﾀ ｴﾗｰ"}, {-2, "-2 : ﾌｫｰﾑﾌｧｲﾙ名 ﾚﾝｸﾞｽ ｴﾗｰ"}, {-3, "-3 : ﾌｧｰﾑﾌｧｲﾙ ｵｰﾌﾟﾝ ｴﾗｰ"},
      {-4, "-4 : ﾌﾟﾘﾝﾀﾃﾞﾊﾞｲｽ ｺﾝﾃｷｽﾄ 取得ｴﾗｰ"}, {-5, "-5 : ﾌｨｰﾙﾄﾞ情報 読み込み ｴﾗｰ"}, {-6, "-6 : ｳｨﾝﾄﾞｳ 作成 ｴﾗｰ"},
      {-7, "-7 : ﾌﾟﾘﾝﾀﾄﾞﾗｲﾊﾞ 設定 ｴﾗｰ"}, {-8, "-8 : ﾊﾟﾗﾒｰﾀ ｴﾗｰ"}, {-9, "-9 : ﾒﾓﾘ確保 ｴﾗｰ"},
      {-10, "-10 : ﾌｫｰﾑ ﾊﾞｰｼﾞｮﾝ ｴﾗｰ"}, {-11, "-11 : 印刷ｼﾞｮﾌﾞ 開始 ｴﾗｰ"}}},
    {"CoPrintOut",
     {{-1, "-1 : 初期化処理未実行"}, {-5, "-5 : ｽﾌﾟｰﾙ用 ﾃﾞｨｽｸ領域 不足"}, {-6, "-6 : ｽﾌﾟｰﾙ用 ﾒﾓﾘ 不足"},
      {-7, "-7 : その他 ｴﾗｰ"}}},
    {"CoTerm", {{-1, "-1 : 初期化処理未実行"}, {-5, "-5 : 印刷ｴﾗｰ"}}},
    {"CoAbort", {{-1, "-1 : 初期化処理未実行"}, {-5, "-5 : ｽﾌﾟｰﾙ用 ﾃﾞｨｽｸ領域 不足"}}},
    {"CoCreateFont", {{-1, "-1 : 初期化処理未実行"}, {-2, "-2 : ﾊﾟﾗﾒｰﾀ ｴﾗｰ"}, {-3, "-3 : 設定 ｴﾗｰ"}}},
    {"CoPrintText", {{-1, "-1 : 初期化処理未実行"}, {-2, "-2 : ﾊﾟﾗﾒｰﾀ ｴﾗｰ"}}},
    {"CoPrintLine", {{-1, "-1 : 初期化処理未実行"}, {-3, "-3 : 描画 ｴﾗｰ"}}},
    {"CoSetPattern", {{-1, "-1 : 初期化処理未実行"}, {-3, "-3 : 設定 ｴﾗｰ"}}},
    {"CoPrintBox", {{-1, "-1 : 初期化処理未実行"}, {-3, "-3 : 描画 ｴﾗｰ"}}},
    {"CoPrintCircle", {{-1, "-1 : 初期化処理未実行"}, {-3, "-3 : 描画 ｴﾗｰ"}}},
    {"CoPrintPolygon", {{-1, "-1 : 初期化処理未実行"}, {-2, "-2 : ﾒﾓﾘ 確保 ｴﾗｰ"}, {-3, "-3 : 描画 ｴﾗｰ"}}},
    {"CoSetBarInfo", {{-1, "-1 : 初期化処理未実行"}, {-3, "-3 : 設定 ｴﾗｰ"}}},
    {"CoBarcode39", {{-1, "-1 : 初期化処理未実行"}, {-3, "-3 : ﾊﾞｰｺｰﾄﾞ ｴﾗｰ"}}},
    {"CoPrintImage",
     {{-1, "-1 : 初期化処理未実行"}, {-2, "-2 : ﾊﾟﾗﾒｰﾀ ｴﾗｰ"}, {-3, "%d : 描画 ｴﾗｰ"}, {-4, "%d : 描画 ｴﾗｰ"},
      {-5, "%d : 描画 ｴﾗｰ"}, {-6, "%d : 描画 ｴﾗｰ"}, {-7, "%d : 描画 ｴﾗｰ"}, {-8, "-8 : 不正なﾌｧｲﾙ形式"},
      {-10, "-10 : ﾃﾝﾎﾟﾗﾘ ﾌｧｲﾙ 作成 ｴﾗｰ"}, {-11, "-11 : TIFF ﾌｧｲﾙ 変換 ｴﾗｰ"}}},
};

// Copies text into an area of size bytes with its NUL, never ending on half a double-byte character.
void copyBounded(const QByteArray &text, char *area, int32_t size)
{
    if (!area || size <= 0)
        return;
    int n = 0;
    // One byte is kept for the NUL. With size 4 and three double-byte characters the limit is 3,
    // so the loop stops after one character and the NUL goes to index 2.
    const int limit = std::min<int>(text.size(), size - 1);
    while (n < limit) {
        const unsigned char c = text[n];
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        const int w = lead ? 2 : 1;
        if (n + w > limit)
            break;
        n += w;
    }
    std::memcpy(area, text.constData(), n);
    area[n] = '\0';
}

}  // namespace

QString statusText(const char *function, int status)
{
    // Zero is answered before the table is read, so it has the same text for every function, even
    // an empty name.
    if (status == 0)
        return QStringLiteral("0 : 正常終了");
    QString format = QStringLiteral("%d : 不明なｴﾗｰ");
    for (const FunctionTexts &f : StatusTable) {
        if (std::strcmp(f.name, function) != 0)
            continue;
        for (const StatusText &t : f.texts)
            if (t.code == status)
                format = QString::fromUtf8(t.text);
    }
    // Only texts containing %d change here: CoPrintImage with -5 gives "-5 : 描画 ｴﾗｰ", while texts
    // with a written-out code pass through as they are.
    return format.replace(QLatin1String("%d"), QString::number(status));
}

// The library function has already run when this is entered, as its result is the argument.
// Success is stored too, so GetError reports the latest wrapped call and not the latest failure.
int libraryCall(const char *function, int status)
{
    Engine &e = engine();
    e.lastFunction = QByteArray(function);
    e.lastMessage = sjis::encode(statusText(function, status));
    return status;
}

void storeMessageOnly(int status)
{
    // The empty name matches no table row, so a nonzero status would get the unknown-error text.
    engine().lastMessage = sjis::encode(statusText("", status));
}

bool jobOpen() { return engine().jobOpen; }
int32_t formOffsetX() { return engine().formOffsetX; }
int32_t formOffsetY() { return engine().formOffsetY; }
int32_t sheetPosition() { return engine().sheetPosition; }
int32_t barcodeOffsetX() { return engine().barcodeOffsetX; }
int32_t barcodeOffsetY() { return engine().barcodeOffsetY; }
// Points into the live state: the seven values behind it change with SetBarcodeInfo and
// PrintStart. Use engineState for a copy that stays fixed.
const int32_t *barcodeInfo() { return engine().barcodeInfo; }

// The area is created on first use and the same pointer is returned from then on; callers must not
// release it.
codraw::WorkArea *GetWorkbuffer()
{
    static codraw::WorkArea *const area = codraw::createWorkArea();
    return area;
}

int PrintStart(const PrintStartRecord *record, const char *title)
{
    Engine &e = engine();
    // A null record returns this code without a library call, so the texts for GetError keep their
    // earlier content.
    int status = -8;
    if (record) {
        // The record's texts are read within their 128 bytes even without a NUL.
        char form[PrintStartRecord::TextSize + 1] = {};
        char printer[PrintStartRecord::TextSize + 1] = {};
        std::memcpy(form, record->FormFile, PrintStartRecord::TextSize);
        std::memcpy(printer, record->PrinterName, PrintStartRecord::TextSize);
        // CoInitName takes these by position, so they must stay in the order of the record's first
        // ten fields.
        const int32_t values[10] = {record->ParentWindow, record->OutputHandle, record->OutputKind,
                                    record->ScalePercent, record->Reserved1,    record->Reserved2,
                                    record->Reserved3,    record->Reserved4,    record->Reserved5,
                                    record->Reserved6};
        status = libraryCall("CoSetPrinterDriver",
                             codraw::CoSetPrinterDriver(record->DevFields, record->DevValues, GetWorkbuffer()));
        // The job is initialised only once the driver settings are accepted; otherwise the driver
        // call's status and texts are the ones reported.
        if (status == 0)
            status = libraryCall("CoInitName",
                                 codraw::CoInitName(values, form, printer, GetWorkbuffer(), title ? title : ""));
    }
    // The reset happens even when the start failed. Margins, sheet position and bar-code values
    // for a job must therefore be set after PrintStart.
    e.sheetPosition = 0;
    e.formOffsetX = e.formOffsetY = 0;
    std::memcpy(e.barcodeInfo, StartBarcodeInfo, sizeof e.barcodeInfo);
    e.jobOpen = status == 0;
    return status;
}

int NewPage()
{
    return libraryCall("CoPrintOut", codraw::CoPrintOut(GetWorkbuffer()));
}

int PrintEnd()
{
    // Cleared before the call and whatever its result, so a failed CoTerm is not followed by a
    // cancel at process exit.
    engine().jobOpen = false;
    return libraryCall("CoTerm", codraw::CoTerm(GetWorkbuffer()));
}

int PrintCancel()
{
    engine().jobOpen = false;
    return libraryCall("CoAbort", codraw::CoAbort(GetWorkbuffer()));
}

namespace {
// Offsets are held within 10 km of the paper: what lies that far off shows no more than at any
// greater distance, and the origins built from two offsets and a form's positions stay within
// 32 bits.
int32_t heldOffset(int32_t v)
{
    // Two offsets at this limit add up to 2,000,000,000, which leaves 147,483,647 for a form's own
    // positions before 32 bits overflow.
    constexpr int32_t Far = 1'000'000'000;
    return std::clamp(v, -Far, Far);
}
}  // namespace

int SetMargin(int32_t x, int32_t y)
{
    engine().formOffsetX = heldOffset(x);
    engine().formOffsetY = heldOffset(y);
    return 0;
}

int SetPosition(int32_t position)
{
    // A refused position leaves the old one in force and stores no text for GetError.
    if (position < 0 || position > 6)
        return -1;
    engine().sheetPosition = position;
    return 0;
}

int GetError(char *name, int32_t nameSize, char *message, int32_t messageSize)
{
    // Either area may be null or have no size and is then skipped. Reading does not clear the
    // stored texts.
    copyBounded(engine().lastFunction, name, nameSize);
    copyBounded(engine().lastMessage, message, messageSize);
    return 0;
}

int SetBarcodeInfo(const BarcodeInfoRecord *record)
{
    // A null record keeps the current values. Nothing reaches the library here; Barcode39 sends
    // the values when it draws.
    if (record)
        std::memcpy(engine().barcodeInfo, record->Value, sizeof engine().barcodeInfo);
    return 0;
}

int SetBarcodeMargin(int32_t x, int32_t y)
{
    engine().barcodeOffsetX = heldOffset(x);
    engine().barcodeOffsetY = heldOffset(y);
    return 0;
}

EngineState engineState()
{
    const Engine &e = engine();
    EngineState s{e.jobOpen, e.formOffsetX, e.formOffsetY, e.sheetPosition, e.barcodeOffsetX, e.barcodeOffsetY, {}};
    std::memcpy(s.barcodeInfo, e.barcodeInfo, sizeof s.barcodeInfo);
    return s;
}

namespace detail {
void shutdown()
{
    // PrintCancel clears the flag, so a second call does nothing.
    if (engine().jobOpen)
        PrintCancel();
}
}  // namespace detail

// ---- Text and figures -------------------------------------------------------------------------

int DrawTextPrimitive(int32_t x, int32_t y, int32_t length, int32_t height, int32_t direction, int32_t alignment,
                      const char *text, const char *face, int32_t flags, int32_t style)
{
    const char *t = text ? text : "";
    const int32_t size = flags & textflag::SizeMask;
    // Converts points to hundredths of a millimetre, rounded down: size 10 gives 352. The width w
    // starts equal to the height, one full-width cell.
    int32_t h = size * 2540 / 72;
    int32_t w = h;
    const int32_t n = int32_t(std::strlen(t));
    if (flags & textflag::Widen) {
        // Each byte counts as half a cell, so a length of 6000 over 10 bytes gives w 1200. The
        // text is only ever widened here, and n > 0 prevents a division by zero for empty text.
        if (n > 0 && 2 * (length / n) > h)
            w = 2 * (length / n);
    } else if (!(flags & textflag::Keep)) {
        // An odd byte count is rounded up to a whole cell. Nine bytes in a length of 1500 make 5
        // cells of 300, narrower than 352, so w becomes 300; text that already fits keeps its
        // width.
        const int32_t cells = (n + 1) / 2;
        if (cells > 0 && length / cells < h)
            w = length / cells;
    }
    // Applied after the width is settled, so a given height stretches the characters without
    // changing the fitting.
    if ((flags & textflag::Height) && height != 0)
        h = height;
    const int status = libraryCall("CoCreateFont", codraw::CoCreateFont(w, h, 0, style, 0, 1, 0, 0, face ? face : "",
                                                                        GetWorkbuffer()));
    // Without its font the text is not drawn, and GetError keeps the reason given by CoCreateFont.
    if (status != 0)
        return status;
    return libraryCall("CoPrintText", codraw::CoPrintText(x, y, length, direction, alignment, t, GetWorkbuffer()));
}

const char *gothicFace()
{
    // Encoded once and kept, so the returned pointer stays usable after the call and belongs to
    // this function.
    static const QByteArray face = sjis::encode(QStringLiteral("ＭＳ ゴシック"));
    return face.constData();
}

int PrintText(int32_t x, int32_t y, int32_t length, int32_t direction, int32_t alignment, const char *text,
              int32_t flags, int32_t style)
{
    // The height is passed as 0, so the Height flag has no effect through this function.
    return DrawTextPrimitive(x, y, length, 0, direction, alignment, text, gothicFace(), flags, style);
}

int PrintLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return libraryCall("CoPrintLine", codraw::CoPrintLine(x1, y1, x2, y2, GetWorkbuffer()));
}

namespace {
// Pattern, figure, pattern back to 1; a pattern that cannot be set draws nothing. The resets
// keep the stored texts of the call that mattered.
template <typename Draw>
int withPattern(int32_t pattern, Draw draw)
{
    const int set = libraryCall("CoSetPattern", codraw::CoSetPattern(pattern, GetWorkbuffer()));
    if (set != 0) {
        codraw::CoSetPattern(1, GetWorkbuffer());
        return set;
    }
    // The figure's status is saved before the reset, whose own result is ignored. The draw
    // callback must wrap its library call in libraryCall, or GetError would still show
    // CoSetPattern.
    const int status = draw();
    codraw::CoSetPattern(1, GetWorkbuffer());
    return status;
}
}  // namespace

int PrintBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t boxValue, int32_t pattern)
{
    // Capturing by reference works because withPattern runs the callback before it returns and
    // does not keep it.
    return withPattern(pattern, [&] {
        return libraryCall("CoPrintBox", codraw::CoPrintBox(x1, y1, x2, y2, boxValue, GetWorkbuffer()));
    });
}

int PrintCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pattern)
{
    return withPattern(pattern, [&] {
        return libraryCall("CoPrintCircle", codraw::CoPrintCircle(x1, y1, x2, y2, GetWorkbuffer()));
    });
}

int PrintPolygon(int32_t count, const int32_t *points, int32_t pattern)
{
    return withPattern(pattern, [&] {
        return libraryCall("CoPrintPolygon", codraw::CoPrintPolygon(count, points, GetWorkbuffer()));
    });
}

int PrintImage(int32_t resolution, int32_t x, int32_t y, const char *path)
{
    return libraryCall("CoPrintImage", codraw::CoPrintImage(resolution, x, y, path ? path : "", GetWorkbuffer()));
}

int SetPrintColor(int32_t colour)
{
    // The value -1 selects a separate mode instead of being passed on as a colour. Both branches
    // return only the second call's status and bypass libraryCall, so the texts for GetError do
    // not change.
    if (colour == -1) {
        codraw::CoSetLong(12, 3, GetWorkbuffer());
        return codraw::CoSetLong(10, 0xFFFFFF, GetWorkbuffer());
    }
    codraw::CoSetLong(12, 2, GetWorkbuffer());
    return codraw::CoSetLong(10, colour, GetWorkbuffer());
}

void startDrawing()
{
    codraw::CoSetLine(0, 1, GetWorkbuffer());
}

}  // namespace jorvdraw
