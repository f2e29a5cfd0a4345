// Resource ids of the program: menu commands, dialog items, strings.
#pragma once

// Menu bar, accelerator table and icon of the main window.
constexpr unsigned ID_MAINWND = 1;

// Menu items: submenus and commands (the command values of WM_COMMAND).
constexpr unsigned short IDM_FILE = 3;
constexpr unsigned short IDM_COLORS = 4;
constexpr unsigned short IDM_OPEN = 10;
constexpr unsigned short IDM_SAVE = 11;
constexpr unsigned short IDM_EXIT = 12;
constexpr unsigned short IDM_GRID = 13;  // 14..21: 1st..8th data series
constexpr unsigned short IDM_SERIES8 = 21;
constexpr unsigned short IDM_BACKGROUND = 22;
// The View menu: the view of the plot and the status bar.
constexpr unsigned short IDM_VIEW = 50;
constexpr unsigned short IDM_ZOOMIN = 51;
constexpr unsigned short IDM_ZOOMOUT = 52;
constexpr unsigned short IDM_FIT = 53;
constexpr unsigned short IDM_FULLVIEW = 54;
constexpr unsigned short IDM_STATUSBAR = 55;
constexpr unsigned short IDM_LEGEND = 56;     // check item: the series' names in the plot
constexpr unsigned short IDM_FITAUTO = 61;    // check item: every change of the data is fitted
constexpr unsigned short IDM_MAGNITUDE = 62;  // check item: spectrum bins as magnitudes
constexpr unsigned short IDM_FREQAXIS = 63;   // check item: spectrum x as frequency

// File menu items for working beside the rest of the desktop.
constexpr unsigned short IDM_RELOAD = 70;
constexpr unsigned short IDM_WATCH = 71;
constexpr unsigned short IDM_RECENT = 72;  // the submenu
constexpr unsigned short IDM_EXPORT = 73;
constexpr unsigned short IDM_COPY = 74;
constexpr unsigned short IDM_IMPORT = 75;        // File > Import...
constexpr unsigned short IDM_RECENT_FIRST = 80;  // 80..87: the recent files, newest first
constexpr int kRecentFiles = 8;

// Tools dialog template and its items.
constexpr unsigned IDD_TOOLS = 100;
constexpr unsigned short IDD_DERIV = 101;
constexpr unsigned short IDD_INTEG = 102;
constexpr unsigned short IDD_SPLINES = 103;
constexpr unsigned short IDD_FFT = 104;
constexpr unsigned short IDD_IFFT = 105;
constexpr unsigned short IDD_1TLANG = 106;
constexpr unsigned short IDD_2TLANG = 107;
constexpr unsigned short IDD_WAVE = 108;
constexpr unsigned short IDD_YLOG = 109;
constexpr unsigned short IDD_SMOOTH = 110;
constexpr unsigned short IDD_SCALEEACH = 111;
constexpr unsigned short IDD_SINGLECOL = 112;
constexpr unsigned short IDD_GROUP = 113;
constexpr unsigned short IDD_LOWFREQ = 201;
constexpr unsigned short IDD_LOWFREQ_LABEL = 202;
constexpr unsigned short IDD_HIFREQ = 203;
constexpr unsigned short IDD_HIFREQ_LABEL = 204;
constexpr unsigned short IDD_THRESHOLD_LABEL = 205;
constexpr unsigned short IDD_THRESHOLD = 206;
constexpr unsigned short IDD_LINEAR = 207;

// Import dialog template and its items.
constexpr unsigned IDD_IMPORT = 300;
constexpr unsigned short IDD_IMPORT_LINES = 301;      // the file's first lines as they are
constexpr unsigned short IDD_IMPORT_COLUMNS = 302;    // the columns they give
constexpr unsigned short IDD_IMPORT_SEPARATOR = 303;  // comma, semicolon, tab, blanks
constexpr unsigned short IDD_IMPORT_X = 304;          // first column, row number
constexpr unsigned short IDD_IMPORT_HEADER = 305;
constexpr unsigned short IDD_IMPORT_DECIMAL = 306;
constexpr unsigned short IDD_IMPORT_NOTICE = 307;  // what the settings drop or change
constexpr unsigned short IDD_IMPORT_LINES_LABEL = 308;
constexpr unsigned short IDD_IMPORT_COLUMNS_LABEL = 309;
constexpr unsigned short IDD_IMPORT_SEPARATOR_LABEL = 310;
constexpr unsigned short IDD_IMPORT_X_LABEL = 311;

// String table.
constexpr unsigned IDS_TITLE = 30;
constexpr unsigned IDS_OPEN = 31;
constexpr unsigned IDS_SAVE = 32;
constexpr unsigned IDS_SEPARATOR = 33;
constexpr unsigned IDS_ALLFILES = 34;
constexpr unsigned IDS_CANTOPEN = 35;
constexpr unsigned IDS_CANTALLOC = 36;
constexpr unsigned IDS_CANTREAD = 37;
constexpr unsigned IDS_EXPORT = 38;
constexpr unsigned IDS_IMPORT = 39;

// Hands the tables to the layer as the program's own module; called once
// at the start of every program and test before anything loads a resource.
void RegisterProgramResources();
