#pragma once

// Numeric ids of the program's commands, controls, dialogs and bitmaps.

// Resources of the main window (menu, accelerators, tool bar, document template).
constexpr int IDR_MAINFRAME = 128;

// Dialog templates.
constexpr int IDD_MODEBAR = 9;
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_COMPOSEBAR = 133;
constexpr int IDD_RANGEBAR = 134;
constexpr int IDD_MAINBAR = 135;
constexpr int IDD_BRUSHBAR = 136;
constexpr int IDD_SELECTBAR = 137;
constexpr int IDD_SIZEBAR = 155;
constexpr int IDD_CONFIRM_APPLY = 157;

// Bitmaps: the tool bar's pictures, the brush buttons' pictures and the brush masks.
constexpr int IDB_TOOLBAR = 128;
constexpr int IDB_BUTTON_BRUSH_8 = 138;
constexpr int IDB_BUTTON_BRUSH_24 = 143;
constexpr int IDB_BUTTON_BRUSH_32 = 144;
constexpr int IDB_BRUSH_8 = 145;
constexpr int IDB_BRUSH_24 = 146;
constexpr int IDB_BRUSH_32 = 147;
constexpr int IDB_BUTTON_BRUSH_64 = 148;
constexpr int IDB_BRUSH_64 = 149;
constexpr int IDB_BUTTON_BRUSH_256 = 150;
constexpr int IDB_BRUSH_128 = 151;
constexpr int IDB_BUTTON_BRUSH_128 = 152;
constexpr int IDB_BRUSH_256 = 153;

// Commands of the menu, the tool bar and the accelerators.
constexpr int ID_OPEN_WALL_IMAGE = 32772;
constexpr int ID_EDIT_UNDO = 32777;
constexpr int ID_EDIT_REDO = 32778;
constexpr int ID_VIEW_FIT_WINDOW = 32801;
constexpr int ID_EDIT_PASTE_WALL = 32802;
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO_STANDARD = 57643;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;

// Mode bar (dialog 9).
constexpr int IDC_MODE_COMPOSE = 1002;
constexpr int IDC_MODE_PAINT = 1003;
constexpr int IDC_MODE_SIZE = 1004;
constexpr int IDC_MODE_COLOR = 1005;
constexpr int IDC_MODE_EFFECT = 1006;
constexpr int IDC_MODE_TEXT = 1007;

// Composition bar (dialog 133): sub-mode radios.
constexpr int IDC_SUB_IGNORE_AREA = 1008;
constexpr int IDC_SUB_POSITION = 1009;
constexpr int IDC_SUB_FREE_SELECT = 1010;
constexpr int IDC_SUB_RECT_SELECT = 1011;
constexpr int IDC_SUB_PAINT_EDIT = 1012;
constexpr int IDC_SUB_FILL = 1013;
constexpr int IDC_SUB_WHOLE = 1014;
constexpr int IDC_SUB_PAINT_WALL = 1015;

// Range bar (dialog 134). The hidden blend radio "中" shares 1015 with the
// sub-mode radio above, and the tolerance boxes share 1024..1026 with main-bar buttons.
constexpr int IDC_BLEND_MEDIUM = 1015;
constexpr int IDC_BLEND_STRONG = 1016;
constexpr int IDC_BLEND_NONE = 1017;
constexpr int IDC_BLEND_WEAK = 1018;
constexpr int IDC_EDGE_NONE = 1019;
constexpr int IDC_EDGE_WEAK = 1020;
constexpr int IDC_EDGE_MEDIUM = 1021;
constexpr int IDC_EDGE_STRONG = 1022;
constexpr int IDC_TOLERANCE_BLUE = 1024;
constexpr int IDC_TOLERANCE_GREEN = 1025;
constexpr int IDC_TOLERANCE_RED = 1026;

// Main bar (dialog 135).
constexpr int IDC_OPEN_EDIT_BUTTON = 1025;
constexpr int IDC_OPEN_WALL_BUTTON = 1026;
constexpr int IDC_APPLY_EDIT = 1027;
constexpr int IDC_SAVE_AS_BUTTON = 1028;
constexpr int IDC_COLOR_SWATCH = 1029;
constexpr int IDC_WALL_PREVIEW = 1030;
constexpr int IDC_COLOR_TEXT = 1031;
constexpr int IDC_SAVE_BUTTON = 1032;
constexpr int IDC_ZOOM = 1043;
constexpr int IDC_WALL_BLEND = 1047;

// Brush bar (dialog 136).
constexpr int IDC_BRUSH_8 = 1041;
constexpr int IDC_BRUSH_SPARE_1 = 1042;
constexpr int IDC_BRUSH_24 = 1062;
constexpr int IDC_BRUSH_32 = 1063;
constexpr int IDC_BRUSH_64 = 1064;
constexpr int IDC_BRUSH_128 = 1065;
constexpr int IDC_BRUSH_256 = 1066;
constexpr int IDC_BRUSH_SPARE_2 = 1068;
constexpr int IDC_BRUSH_SPARE_3 = 1069;
constexpr int IDC_BRUSH_SPARE_4 = 1070;
constexpr int IDC_BRUSH_SPARE_5 = 1071;
constexpr int IDC_BRUSH_SPARE_6 = 1072;
constexpr int IDC_BRUSH_USER = 1073;

// Selection bar (dialog 137).
constexpr int IDC_CLEAR_SELECTION = 1044;

// Size bar (dialog 155).
constexpr int IDC_EDIT_HALF = 1049;
constexpr int IDC_EDIT_DOUBLE = 1050;
constexpr int IDC_EDIT_640X480 = 1051;
constexpr int IDC_EDIT_1024X768 = 1052;
constexpr int IDC_EDIT_WIDTH = 1053;
constexpr int IDC_EDIT_HEIGHT = 1054;
constexpr int IDC_WALL_HALF = 1055;
constexpr int IDC_WALL_DOUBLE = 1056;
constexpr int IDC_WALL_640X480 = 1057;
constexpr int IDC_WALL_1024X768 = 1058;
constexpr int IDC_WALL_WIDTH = 1059;
constexpr int IDC_WALL_HEIGHT = 1060;
constexpr int IDC_SIZE_DECIDE = 1061;

// Apply confirmation (dialog 157).
constexpr int IDC_DONT_SHOW_AGAIN = 1055;

// Control bars and the view's scroll bars.
constexpr int AFX_IDW_TOOLBAR = 0xE800;
constexpr int AFX_IDW_STATUS_BAR = 0xE801;
constexpr int IDC_VIEW_SCROLLBAR = 20000;
