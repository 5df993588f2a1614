/*
 * Builds the seed modules a fresh install ships: a one-part expense claim and a two-part sales
 * order, each a Module whose layout and print template are compact JSON. modules() calls
 * expenseClaim() and salesOrder(). Each first builds its editor layout with headLayout() and, for
 * the two-part order, addColumns(). It then pushes print elements, made by element() and the
 * helpers around it, with a running index `i`, and printTemplate() wraps them with scene() and
 * serializes them. Apart from this, writePictures() finds the template account by kAccountLogin
 * and gives each of its public modules a small and a large gallery picture through
 * writeIfMissing().
 */
#include "seed.h"

#include "replywriter.h"

#include <filesystem>
#include <fstream>

namespace svc::seed {

const char* const kAccountLogin = "mobanku";

// Four rows with sort keys 10 to 40 and an empty channel. The second row's title must match the
// WHERE of kWelcomeFirstUseSql character for character, or that update changes nothing.
const char* const kWelcomeLinksSql = R"(
INSERT INTO welcome_link(channel, sort_key, atitle, aurl, acolor, fontjia, isbold, ishang) VALUES
  ('', 10, 'Corbane 开单：自己设计单据，开单、打印、统计一个软件搞定', '', '8388608', 2, 1, 1),
  ('', 20, '第一次使用？先从“模板库”里复制一个单据模块', '', '0', 0, 0, 1),
  ('', 30, '使用帮助', 'https://help.corbane.example/', '16711680', 0, 0, 0),
  ('', 40, '更新记录', 'https://down.corbane.example/notes.html', '16711680', 0, 0, 0);
)";

// The WHERE compares the whole old title, so once the update has run, running it again matches no
// row.
const char* const kWelcomeFirstUseSql =
    "UPDATE welcome_link SET atitle = '第一次使用？在“开单”页点右上角的“新建模块”，从“公共模块”里下载一个单据模块'"
    " WHERE atitle = '第一次使用？先从“模板库”里复制一个单据模块'";

namespace {

// ------------------------------------------------------------------ layouts

struct Field {
    int n;
    const char* caption;
    int column;    // 0..2 across the form
    // Grid row: the field's top is 20 + row * 56, so row 3 sits at 188.
    int row;
    int span = 1;  // columns taken
    int rows = 1;  // rows taken (memos)
    // Copied to the layout's "ishao" only for a shown field; every hidden field gets false.
    bool ishao = false;
    // When non-empty, the field gets ismore true and this string. The values used here list field
    // keys joined by '^', and each starts with the field's own key.
    const char* more = "";
};

// Sized for the editors' default 28-pixel text: a caption of five characters and its box side by side.
constexpr int kFieldLeft = 20, kFieldTop = 20, kColumnWidth = 440, kRowHeight = 56, kFieldHeight = 44;

// Every head field the type has: the listed ones visible where they are placed, the others
// hidden and parked after them in tab order.
Json headLayout(int count, std::initializer_list<Field> shown)
{
    Json out = Json::object();
    // Hidden fields stack one per grid row from row 20. The first one's top is 20 + 20 * 56 =
    // 1140, below every shown field here; the deepest is 备注 at row 6 taking 2 rows.
    int hiddenRow = 20;
    for (int n = 1; n <= count; ++n) {
        const Field* f = nullptr;
        // A linear search over the shown list; if a number were listed twice, the later entry
        // would win.
        for (const auto& s : shown)
            if (s.n == n)
                f = &s;
        const std::string key = "f" + std::to_string(n);
        Json e = Json::object();
        e["name"] = key;
        if (f) {
            e["caption"] = f->caption;
            e["visible"] = true;
            e["left"] = kFieldLeft + f->column * kColumnWidth;
            e["top"] = kFieldTop + f->row * kRowHeight;
            // Example, 事由 {21, column 0, row 3, span 3, rows 3}: left 20, top 188, width 3 * 440 -
            // 20 = 1300, height 44 + 2 * 56 = 156, taborder 9.
            e["width"] = f->span * kColumnWidth - 20;
            e["height"] = kFieldHeight + (f->rows - 1) * kRowHeight;
            // Tab order runs left to right, then top to bottom. A spanning field takes the number
            // of its first column.
            e["taborder"] = f->row * 3 + f->column;
        } else {
            e["caption"] = "备用" + std::to_string(n);
            e["visible"] = false;
            e["left"] = kFieldLeft;
            e["top"] = kFieldTop + hiddenRow++ * kRowHeight;
            e["width"] = kColumnWidth - 20;
            e["height"] = kFieldHeight;
            // 100 + n stays above row * 3 + column for any shown row below 33, so hidden fields
            // come last in tab order.
            e["taborder"] = 100 + n;
        }
        e["ishao"] = f && f->ishao;
        // Both flags test `f` first, so a hidden field never dereferences `more`.
        e["ismore"] = f && *f->more;
        e["more"] = f ? f->more : "";
        out[key] = std::move(e);
    }
    return out;
}

struct Column {
    int n;
    const char* caption;
    int width;
    const char* more = "";
    const char* sum1 = "";  // formula: this column with sum1 into sum3
    const char* sum3 = "";
    // The string "0" means no total. isheji compares the text, not a number.
    const char* heji = "0"; // total into this head field
};

void addColumns(Json& layout, std::initializer_list<Column> shown)
{
    // Hidden columns are numbered after the shown ones. With seven shown, txt8 through txt21 get
    // gorder 7 through 20.
    int nextHidden = static_cast<int>(shown.size());
    // Every layout gets exactly 21 columns, txt1 to txt21, whatever the list holds.
    for (int n = 1; n <= 21; ++n) {
        const Column* c = nullptr;
        int position = 0;
        // `position` counts the shown entries listed before the match, so display order follows
        // the list's order, not the column numbers.
        for (const auto& s : shown) {
            if (s.n == n)
                c = &s;
            else if (!c)
                ++position;
        }
        const std::string key = "txt" + std::to_string(n);
        Json e = Json::object();
        e["name"] = key;
        e["caption"] = c ? std::string(c->caption) : "备用" + std::to_string(n);
        e["visible"] = c != nullptr;
        e["width"] = c ? c->width : 100;
        e["gorder"] = c ? position : nextHidden++;
        e["ismore"] = c && *c->more;
        e["more"] = c ? c->more : "";
        e["issum"] = c && *c->sum1;
        e["sum1"] = c ? c->sum1 : "";
        // Example from the sales order: 数量 (txt4) has sum1 "txt5" and sum3 "txt6", so txt4 乘 txt5
        // goes into txt6.
        e["sum2"] = c && *c->sum1 ? "乘" : "";
        e["sum3"] = c ? c->sum3 : "";
        e["isheji"] = c && std::string(c->heji) != "0";
        e["heji"] = c ? c->heji : "0";
        layout[key] = std::move(e);
    }
}

// ------------------------------------------------------------------ print templates

constexpr const char* kTitleFont = "黑体,18,0,134,1,0,0,0,";
constexpr const char* kTextFont = "宋体,10,0,134,0,0,0,0,";

// Turns a width into text by dumping it as a Json number, the same text the number would have
// inside JSON.
std::string mm(double v) { return Json(v).dump(); }

Json scene()
{
    Json s = Json::object();
    s["v_Orientation"] = "0";
    s["v_no"] = "0";
    s["v_mainscene"] = "0";
    // Every scene value is a string. The box is the page less its margins: 210 - 10 - 10 = 190
    // wide and 297 - 10 - 10 = 277 high. That is why the elements below are at most 190 wide.
    s["v_PageWidth"] = "210";
    s["v_PageHeight"] = "297";
    s["v_LeftMargin"] = "10";
    s["v_RightMargin"] = "10";
    s["v_TopMargin"] = "10";
    s["v_BottomMargin"] = "10";
    s["v_zeroprint"] = "0";
    s["v_LbWidth"] = "190";
    s["v_LbHeight"] = "277";
    s["v_LbLandscape"] = "0";
    s["v_Lbportrait"] = "0";
    s["v_LbRowCount"] = "1";
    s["v_LbColCount"] = "1";
    return s;
}

struct Box {
    double left, top, width, height;
};

// An element with every key the designer writes, in its order; `kind` 1 text, 2 table, 4 barcode.
Json element(int index, int kind, const Box& b, const char* font, int alignment, bool border)
{
    // Grid and barcode keys get neutral values here even for a text element. table() and barcode()
    // then overwrite only the keys they need.
    Json e = Json::object();
    e["v_no"] = 0;
    e["v_index"] = index;
    e["v_order"] = index;
    e["v_itemtype"] = kind;
    e["v_itemvisable"] = 1;
    e["v_TextFont"] = font;
    e["v_Alignment"] = alignment;
    e["v_ShowBorder"] = border ? 1 : 0;
    e["v_BorderStyle"] = 0;
    e["v_BorderWidth"] = 0.2;
    e["v_BorderColor"] = 0;
    e["v_BackColor"] = 16777215;
    e["v_Transparent"] = 1;
    e["v_WordWrap"] = 0;
    e["v_Left"] = b.left;
    e["v_Top"] = b.top;
    e["v_Width"] = b.width;
    e["v_Height"] = b.height;
    e["v_Angle"] = 0;
    e["v_space"] = 0;
    e["v_textDataSource"] = 0;
    e["v_textCaption"] = "";
    e["v_textTable"] = "";
    e["v_textField"] = "";
    e["v_textdisplaymode"] = 0;
    e["v_textSumtype"] = 0;
    e["v_textPageRows"] = 0;
    e["v_textCondition"] = "";
    e["v_textFormat"] = "";
    e["v_gridTable"] = "";
    e["v_gridRowCount"] = 1;
    e["v_gridColCount"] = 1;
    e["v_gridShowHead"] = 0;
    e["v_gridHeadFont"] = "";
    e["v_gridFullnull"] = 0;
    e["v_gridShowSum"] = 0;
    e["v_gridSumText"] = "";
    e["v_gridShowTotal"] = 0;
    e["v_gridTotalText"] = "";
    e["v_gridSumCol"] = 0;
    e["v_gridHeadRow"] = 0;
    e["v_gridHeadheight"] = 0;
    e["v_barType"] = 0;
    e["v_barShowText"] = 0;
    e["v_barCheck"] = 0;
    e["v_barModul"] = 3;
    e["v_zoom"] = 100;
    e["v_ShowTextPosition"] = 0;
    e["v_barLineColor"] = "";
    e["v_imageShowtype"] = 0;
    e["v_imageCondition"] = "";
    e["v_shapeType"] = 0;
    e["v_sceneHNum"] = 1;
    e["v_sceneVNum"] = 1;
    e["v_sceneArrange"] = 0;
    e["v_sceneNo"] = 0;
    return e;
}

Json constantText(int index, const Box& b, const std::string& caption, const char* font, int alignment)
{
    // Kind 1 with data source 0, so the caption is printed as fixed text.
    Json e = element(index, 1, b, font, alignment, false);
    e["v_textCaption"] = caption;
    return e;
}

// Binds a text or barcode element to a field of a table.
Json& bindText(Json& e, int source, const std::string& table, const std::string& field)
{
    // Source 1 reads a head field of 主单 (the head helpers use it), and 2 is the total that
    // capitalsText() asks for. The caption also takes the field's name.
    e["v_textDataSource"] = source;
    e["v_textCaption"] = field;
    e["v_textTable"] = table;
    e["v_textField"] = field;
    return e;
}

// A head value: "caption：" then the value of that field of the main table.
Json headText(int index, const Box& b, const std::string& field)
{
    Json e = element(index, 1, b, kTextFont, 1, false);
    return bindText(e, 1, "主单", field);
}

// The amount of a total in Chinese capitals.
Json capitalsText(int index, const Box& b, const std::string& table, const std::string& field)
{
    Json e = element(index, 1, b, kTextFont, 1, false);
    bindText(e, 2, table, field);
    // In the expense claim this reads the 金额 head field of 主单, and in the sales order the 金额
    // column of 子单.
    e["v_textSumtype"] = 1;
    return e;
}

Json barcode(int index, const Box& b, const std::string& field)
{
    Json e = element(index, 4, b, kTextFont, 4, false);
    // bindText() sets the caption to the field's name first; the line below replaces it.
    bindText(e, 1, "主单", field);
    // The designer draws the caption: a document number of the usual form, since the field's
    // name is nothing interleaved 2 of 5 can encode (only its start and stop bars would show).
    e["v_textCaption"] = "26121612000042";
    e["v_barModul"] = 2;
    e["v_barType"] = 0;
    e["v_barShowText"] = 1;
    e["v_barLineColor"] = "clBlack";
    return e;
}

struct PrintColumn {
    const char* field;
    double width;
    int align;
    int precision;
    bool sum;
};

Json table(int index, const Box& b, int rows, std::initializer_list<PrintColumn> columns)
{
    // Kind 2 with a border and alignment 4.
    Json e = element(index, 2, b, kTextFont, 4, true);
    e["v_gridTable"] = "子单";
    e["v_gridRowCount"] = rows;
    e["v_gridColCount"] = static_cast<int>(columns.size());
    e["v_gridShowHead"] = 1;
    e["v_gridHeadFont"] = "宋体,10,0,134,1,0,0,0,";
    e["v_gridShowSum"] = 1;
    e["v_gridSumText"] = "本页小计";
    e["v_gridShowTotal"] = 1;
    e["v_gridTotalText"] = "合计";
    e["v_gridSumCol"] = 2;
    e["v_gridHeadRow"] = 1;
    e["v_gridHeadheight"] = 8;
    Json cols = Json::array();
    int xh = 0;
    for (const auto& c : columns) {
        Json col = Json::object();
        col["v_no"] = 0;
        // Each column carries its table's element index and its own 0-based position, both as
        // strings.
        col["v_index"] = std::to_string(index);
        col["v_xh"] = std::to_string(xh++);
        col["v_field"] = c.field;
        col["v_caption"] = c.field;
        // Width passed through mm(). The sales order's widths add to 12+44+26+16+22+24+26+20 =
        // 190, the table's own width.
        col["v_width"] = mm(c.width);
        col["v_headAlign"] = "4";
        col["v_dataAlign"] = std::to_string(c.align);
        col["v_precision"] = std::to_string(c.precision);
        col["v_sum"] = c.sum ? "1" : "0";
        cols.push_back(std::move(col));
    }
    // The columns follow the table group's last key, as the designer writes them.
    Json ordered = Json::object();
    for (auto it = e.begin(); it != e.end(); ++it) {
        // element() always sets v_gridHeadheight, so the column list is always inserted once.
        ordered[it.key()] = it.value();
        if (it.key() == "v_gridHeadheight")
            ordered["kovra_gridcol"] = cols;
    }
    return ordered;
}

std::string printTemplate(const std::string& title, Json items)
{
    Json t = Json::object();
    t["v_module"] = title;
    t["v_name"] = "模板";
    t["kovra_scene"] = scene();
    // The items are moved in; printTemplate() gets the array by value, so the caller's copy is
    // given up at the call.
    t["kovra_item"] = std::move(items);
    return writeJson(t);
}

// ------------------------------------------------------------------ the two modules

Module expenseClaim()
{
    Module m;
    // Type "one" with gmheight 0. The layout shows 11 of its 28 head fields and hides the other 17
    // (f10 to f20 and f22 to f27).
    m.mtype = "one";
    m.mtitle = "费用报销单";
    m.mclass = "财务";
    m.mbtn = "报销";
    m.mother = "员工费用报销：日期、报销人、部门、费用类别、金额和事由，自动编号，打印后签字存档。";
    m.mwidth = 1380;
    m.mheight = 620;
    m.gmheight = 0;
    m.mjson = writeJson(headLayout(28, {
        {1, "日期", 0, 0},
        {3, "单号", 1, 0, 1, 1, true},
        {2, "报销人", 2, 0, 1, 1, false, "f2^f4"},
        {4, "部门", 0, 1, 1, 1, false, "f4"},
        {5, "费用类别", 1, 1, 1, 1, false, "f5"},
        {6, "金额", 2, 1},
        {7, "支付方式", 0, 2, 1, 1, false, "f7"},
        {8, "审批人", 1, 2},
        {9, "经手人", 2, 2},
        {21, "事由", 0, 3, 3, 3},
        {28, "备注", 0, 6, 3, 2},
    }));
    int i = 0;
    Json items = Json::array();
    items.push_back(constantText(i++, {0, 12, 190, 12}, m.mtitle, kTitleFont, 4));
    items.push_back(headText(i++, {0, 30, 60, 7}, "日期"));
    items.push_back(headText(i++, {65, 30, 60, 7}, "单号"));
    items.push_back(barcode(i++, {130, 26, 60, 14}, "单号"));
    // Three rows of two head values, 10 apart: tops 45, 55 and 65. `top` leaves the loop at 75.
    const char* rows[][2] = {{"报销人", "部门"}, {"费用类别", "金额"}, {"支付方式", "审批人"}};
    double top = 45;
    for (const auto& r : rows) {
        items.push_back(headText(i++, {0, top, 90, 8}, r[0]));
        items.push_back(headText(i++, {95, top, 90, 8}, r[1]));
        top += 10;
    }
    // The fields below follow from top = 75: capitals at 75, 事由 at 85 and 24 high, 备注 at 111, 经手人
    // at 123.
    items.push_back(capitalsText(i++, {0, top, 180, 8}, "主单", "金额"));
    items.push_back(headText(i++, {0, top + 10, 180, 24}, "事由"));
    items.push_back(headText(i++, {0, top + 36, 180, 8}, "备注"));
    items.push_back(headText(i++, {0, top + 48, 90, 8}, "经手人"));
    m.mprint = printTemplate(m.mtitle, std::move(items));
    return m;
}

Module salesOrder()
{
    Module m;
    // Type "two" with a grid 300 high. 8 of 21 head fields are shown, and 7 of 21 columns.
    m.mtype = "two";
    m.mtitle = "销售单";
    m.mclass = "销售";
    m.mbtn = "开单";
    m.mother = "商品销售开单：客户资料一选即填，数量乘单价自动算出金额，金额合计到表头，打印带大写金额和条码。";
    m.mwidth = 1380;
    m.mheight = 760;
    m.gmheight = 300;
    Json layout = headLayout(21, {
        {1, "日期", 0, 0},
        {5, "单号", 1, 0, 1, 1, true},
        {6, "合计金额", 2, 0},
        {2, "客户名称", 0, 1, 1, 1, false, "f2^f3^f4"},
        {3, "联系电话", 1, 1, 1, 1, false, "f3"},
        {7, "经手人", 2, 1},
        {4, "送货地址", 0, 2, 2, 1, false, "f4"},
        {21, "备注", 0, 3, 3, 2},
    });
    // 金额 (txt6) sends its total to head field f6, which the head layout shows as 合计金额.
    addColumns(layout, {
        {1, "商品名称", 200, "txt1^txt2^txt3^txt5"},
        {2, "规格", 120},
        {3, "单位", 80},
        {4, "数量", 100, "", "txt5", "txt6"},
        {5, "单价", 100, "", "txt4", "txt6"},
        {6, "金额", 120, "", "", "", "f6"},
        {7, "备注", 160},
    });
    m.mjson = writeJson(layout);
    int i = 0;
    Json items = Json::array();
    items.push_back(constantText(i++, {0, 12, 190, 12}, m.mtitle, kTitleFont, 4));
    items.push_back(headText(i++, {0, 30, 60, 7}, "日期"));
    items.push_back(headText(i++, {65, 30, 60, 7}, "单号"));
    items.push_back(barcode(i++, {130, 26, 60, 14}, "单号"));
    items.push_back(headText(i++, {0, 44, 90, 8}, "客户名称"));
    items.push_back(headText(i++, {95, 44, 90, 8}, "联系电话"));
    items.push_back(headText(i++, {0, 54, 185, 8}, "送货地址"));
    // The table starts at 66 and is 110 high, so it ends at 176. The totals line sits just below,
    // at 180.
    items.push_back(table(i++, {0, 66, 190, 110}, 12,
                          {{"序号", 12, 4, -1, false},
                           {"商品名称", 44, 1, -1, false},
                           {"规格", 26, 1, -1, false},
                           {"单位", 16, 4, -1, false},
                           {"数量", 22, 7, -1, true},
                           {"单价", 24, 7, 2, false},
                           {"金额", 26, 7, 2, true},
                           {"备注", 20, 1, -1, false}}));
    items.push_back(capitalsText(i++, {0, 180, 120, 8}, "子单", "金额"));
    items.push_back(headText(i++, {125, 180, 60, 8}, "合计金额"));
    items.push_back(headText(i++, {0, 190, 185, 8}, "备注"));
    items.push_back(headText(i++, {0, 200, 90, 8}, "经手人"));
    m.mprint = printTemplate(m.mtitle, std::move(items));
    return m;
}

bool writeIfMissing(const std::filesystem::path& file, const std::vector<unsigned char>& bytes)
{
    std::error_code ec;
    // If the check itself fails, `exists` returns false and the file is written anyway. An
    // existing file counts as success.
    if (std::filesystem::exists(file, ec))
        return true;
    // Written beside and renamed, so that a reader never sees half a picture.
    const std::filesystem::path part = file.string() + ".part";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::filesystem::rename(part, file, ec);
    // False if the rename failed.
    return !ec;
}

} // namespace

// Built fresh on each call, in this order: the expense claim, then the sales order.
std::vector<Module> modules() { return {expenseClaim(), salesOrder()}; }

bool writePictures(Storage& storage, const std::string& staticDir)
{
    // No static directory or no template account: nothing to write, and that counts as success.
    if (staticDir.empty())
        return true;
    const auto owner = storage.userByLogin(kAccountLogin);
    if (!owner)
        return true;
    const std::filesystem::path dir = std::filesystem::path(staticDir) / "mobimg";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return false;
    bool ok = true;
    for (const auto& m : storage.modulesOfAccount(owner->accountId)) {
        if (!m.isPublic)
            continue;
        // Any type other than "two" gets the one-part pictures.
        const bool two = m.mtype == "two";
        // `ok` is placed after the call, so the write still runs after an earlier failure, and one
        // failure does not stop the other pictures.
        ok = writeIfMissing(dir / (m.mjzb + "xiao.jpg"), two ? kTwoPartSmall : kOnePartSmall) && ok;
        ok = writeIfMissing(dir / (m.mjzb + "da.jpg"), two ? kTwoPartLarge : kOnePartLarge) && ok;
    }
    return ok;
}

} // namespace svc::seed
