/*
 * Constant tables that the demo generator in DemoDatabase.cpp draws on: reader ranks, departments,
 * circulation stations, name parts, title parts and weighted class codes. The data is plain
 * constexpr arrays with no functions. The generator reads some entries by fixed position, so the
 * order of kDepartments and the count in kUndergraduateDepartments must stay in step with it.
 */
#pragma once
// What the demo library database is made of: reader types, departments, stations, names,
// titles and class codes (read only by the generator in DemoDatabase.cpp).

namespace DemoContent {

struct Rank {
    int rank;
    const char* name;
};
// Each rank number is the Rank that a Department refers to; the generator writes these rows
// unchanged into C_PatronRank.
inline constexpr Rank kRanks[] = {{1, "本科生"}, {2, "研究生"},   {3, "教师"},
                                  {4, "职工"},   {5, "校外读者"}, {6, "临时读者"}};

// Decides how a reader is made: student groups get an enrolment grade, a card number and a class,
// while Staff and External readers borrow over the whole loan span.
enum class Group { Undergraduate, Graduate, Staff, External };

// One row of C_PatronOrg, plus the rank and group the generator needs for its readers.
struct Department {
    const char* org;
    const char* dispName;
    const char* fullName;
    int rank;
    Group group;
    const char* classPrefix; // the start of a class name (Addr)
};
// Two codes share a full name (102 and 202), two share display and full name (301, 302).
inline constexpr Department kDepartments[] = {
    {"101", "计算机学院", "计算机科学与技术学院", 1, Group::Undergraduate, "计科"},
    {"102", "软件学院", "软件与信息工程学院", 1, Group::Undergraduate, "软件"},
    {"103", "电子学院", "电子信息工程学院", 1, Group::Undergraduate, "电信"},
    {"104", "机械学院", "机械与汽车工程学院", 1, Group::Undergraduate, "机械"},
    {"105", "土木学院", "土木与建筑工程学院", 1, Group::Undergraduate, "土木"},
    {"106", "经管学院", "经济与管理学院", 1, Group::Undergraduate, "经管"},
    {"107", "外语学院", "外国语学院", 1, Group::Undergraduate, "英语"},
    {"108", "文学院", "文学与新闻传播学院", 1, Group::Undergraduate, "汉语言"},
    {"109", "理学院", "数学与统计学院", 1, Group::Undergraduate, "数学"},
    {"110", "化工学院", "化学与化工学院", 1, Group::Undergraduate, "化工"},
    {"111", "法学院", "法学院", 1, Group::Undergraduate, "法学"},
    {"112", "艺术学院", "艺术与设计学院", 1, Group::Undergraduate, "设计"},
    {"201", "研究生院", "研究生院", 2, Group::Graduate, "研"},
    {"202", "软件学院(研)", "软件与信息工程学院", 2, Group::Graduate, "软件研"},
    {"301", "教职工", "教职工", 3, Group::Staff, nullptr},
    {"302", "教职工", "教职工", 4, Group::Staff, nullptr},
    {"401", "校外读者", "校外合作单位读者", 5, Group::External, nullptr},
};
// The first 12 entries of kDepartments are undergraduate, and most readers are drawn uniformly
// from the indices below this count, so it has to match that block.
inline constexpr int kUndergraduateDepartments = 12;
// Written as Org for some readers and their loans but never into C_PatronOrg, so a join on Org
// finds no department for them.
inline constexpr const char* kLostDepartment =
    "099"; // a dissolved department: readers keep its code
// Written as the Org of a small share of loans, and never into C_PatronOrg.
inline constexpr const char* kUnknownLoanOrg = "999"; // loans whose organisation is unknown

// WsNo is written into P_Station and also used as the loan and return station numbers of C_Loan.
struct Station {
    int no;
    const char* name;
};
// 3 and 4 share a name; 7 never records a loan.
inline constexpr Station kStations[] = {
    {1, "总馆一楼借还台"}, {2, "总馆二楼借还台"}, {3, "自助借还机"},  {4, "自助借还机"},
    {5, "分馆借还台"},     {6, "还书箱"},         {7, "流通部办公室"}};
// Written as LoanWs for a few loans; no P_Station row has this number.
inline constexpr int kUnknownStation = 99;

// The multi-character surnames at the end give some names of four characters.
inline constexpr const char* kSurnames[] = {
    "王", "李", "张", "刘", "陈", "杨",   "黄",   "赵",   "吴",  "周", "徐", "孙", "马", "朱",
    "胡", "郭", "何", "高", "林", "罗",   "郑",   "梁",   "谢",  "宋", "唐", "许", "韩", "冯",
    "邓", "曹", "彭", "曾", "肖", "田",   "董",   "袁",   "潘",  "于", "蒋", "蔡", "余", "杜",
    "叶", "程", "苏", "魏", "吕", "丁",   "任",   "沈",   "姚",  "卢", "姜", "崔", "钟", "谭",
    "陆", "汪", "范", "金", "石", "廖",   "贾",   "夏",   "韦",  "方", "白", "邹", "孟", "熊",
    "秦", "邱", "江", "尹", "薛", "欧阳", "司马", "诸葛", "上官"};
// A name takes one of these characters, or two in 70% of cases.
inline constexpr const char* kGiven[] = {
    "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
    "明", "超", "秀", "霞", "平", "刚", "英", "华", "玉", "萍", "红", "飞", "鹏", "辉", "建",
    "文", "晨", "宇", "浩", "然", "欣", "怡", "子", "涵", "梓", "轩", "雨", "萱", "博", "睿",
    "思", "佳", "琪", "嘉", "俊", "雪", "婷", "晓", "东", "海", "峰", "志", "立", "新", "云",
    "天", "宁", "安", "昊", "瑶", "若", "彤", "诗", "悦", "鑫", "毅", "泽", "楠", "凯", "阳",
    "帅", "健", "兰", "凤", "倩", "琳", "蕾", "颖", "洁", "丹", "莉", "慧", "斌", "亮", "航"};

// The three empty strings leave this part out: 3 of 18 entries, so one title in six.
inline constexpr const char* kTitleStart[] = {"现代", "实用", "中国", "西方", "新编", "简明",
                                              "高等", "基础", "当代", "经典", "大学", "世界",
                                              "古代", "应用", "数字", "",     "",     ""};
inline constexpr const char* kTitleSubject[] = {
    "数据库系统", "计算机网络", "操作系统", "数据结构", "机器学习", "线性代数", "概率论",
    "微观经济学", "管理学",     "市场营销", "会计学",   "英语写作", "汉语语法", "文学批评",
    "诗词鉴赏",   "小说选",     "散文集",   "哲学导论", "心理学",   "社会学",   "法学概论",
    "刑法学",     "医学影像",   "有机化学", "物理学",   "材料力学", "建筑设计", "电路分析",
    "信号与系统", "艺术史",     "音乐欣赏", "摄影技术", "城市规划", "环境科学", "历史地理",
    "红楼梦研究", "唐诗",       "宋词",     "人工智能", "程序设计", "软件工程", "编译原理"};
// Four of the 15 entries are empty, so some titles have no ending.
inline constexpr const char* kTitleEnd[] = {"原理", "教程",   "导论", "研究",     "概论",
                                            "实践", "与应用", "基础", "案例分析", "习题集",
                                            "手册", "",       "",     "",         ""};
// Five of the 11 entries are empty, so most titles carry no edition.
inline constexpr const char* kEdition[] = {
    "", "", "", "", "", "(第2版)", "(第3版)", "(修订本)", "：理论与方法", "·上册", "·下册"};
// Used for 6% of titles, so the same title appears on several records.
inline constexpr const char* kNovels[] = {
    "平凡的世界", "围城",     "活着",       "三体",       "百年孤独", "白鹿原",   "红楼梦",
    "边城",       "骆驼祥子", "追风筝的人", "解忧杂货店", "人间词话", "文化苦旅", "呐喊",
    "朝花夕拾",   "茶馆",     "家",         "长安的荔枝", "三国演义", "水浒传"};

// Chinese Library Classification: class codes by how much a university library lends them. The
// library holds nothing of one main class (V, aviation): a class without call numbers.
struct ClassCode {
    // Each code starts with an upper-case letter; the generator lower-cases that first letter for
    // a few call numbers.
    const char* code;
    // Relative weight in the draw of call numbers. The weights add up to 113, so I247.5 (weight
    // 14) comes up in about 12% of draws.
    int weight;
};
inline constexpr ClassCode kClassCodes[] = {
    {"I247.5", 14}, {"I207.22", 4}, {"I313.45", 4}, {"I561.45", 3}, {"I712.45", 3}, {"TP312", 10},
    {"TP393", 6},   {"TP18", 4},    {"TN91", 3},    {"TU2", 3},     {"H31", 8},     {"H195", 3},
    {"O13", 5},     {"O241", 2},    {"O4", 2},      {"F272", 4},    {"F830", 3},    {"K825.6", 3},
    {"K20", 2},     {"D616", 2},    {"D922.1", 2},  {"B84", 3},     {"B82-0", 1},   {"G642", 2},
    {"G252", 1},    {"J212", 2},    {"R4", 2},      {"C91", 1},     {"A81", 1},     {"E8", 1},
    {"N49", 1},     {"Q94", 1},     {"S6", 1},      {"U4", 1},      {"U29", 1},     {"X5", 1},
    {"Z22", 1},     {"P5", 1},      {"TB3", 1}};

} // namespace DemoContent
