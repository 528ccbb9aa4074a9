#pragma once
// What the pupil program asks of its bundles (checked by the bundle lint): its
// own pictures and product name, and every text, window, menu and notice of
// the language bundles.
#include "platform/resources/OmbrixResourceUse.h"

namespace ombrix::student_app {

constexpr ombrix::platform::resources::ResourceUse kStudentResourceUses[] = {
    // The program's own: the tray and window icon, the main window's logo, the
    // about picture, the attention screen's picture, the product name and its
    // edition, and the text shown when no language bundle could be loaded.
    {"OmbrixStudent", "ICON", "111", nullptr},
    {"OmbrixStudent", "ICON", "136", nullptr},
    {"OmbrixStudent", "ICON", "142", nullptr},
    {"OmbrixStudent", "PNG", "137", nullptr},
    {"OmbrixStudent", "string", "666", ""},
    {"OmbrixStudent", "string", "667", ""},
    {"OmbrixStudent", "string", "135", ""},
    // Each language: window titles (product, edition), the leave button, the
    // join and dismissal messages, the toasts (a classroom name only ever as
    // an argument), the attention lines and the about texts.
    {"OmbrixStudentRes*", "string", "131", "ss"},
    {"OmbrixStudentRes*", "string", "132", ""},
    {"OmbrixStudentRes*", "string", "133", ""},
    {"OmbrixStudentRes*", "string", "135", ""},
    {"OmbrixStudentRes*", "string", "136", ""},
    {"OmbrixStudentRes*", "string", "137", "s"},
    {"OmbrixStudentRes*", "string", "138", ""},
    {"OmbrixStudentRes*", "string", "139", ""},
    {"OmbrixStudentRes*", "string", "140", ""},
    {"OmbrixStudentRes*", "string", "141", "ss"},
    {"OmbrixStudentRes*", "string", "142", "ss"},
    {"OmbrixStudentRes*", "string", "143", "ss"},
    // A lost session: the row's label and the notification while it is
    // restored (the class's name), then the texts of a class that ended.
    {"OmbrixStudentRes*", "string", "160", "s"},
    {"OmbrixStudentRes*", "string", "161", "s"},
    {"OmbrixStudentRes*", "string", "162", ""},
    {"OmbrixStudentRes*", "string", "163", ""},
    // Main window, about window and its three pages, join-code panel, class
    // list and its row, sign-in popup.
    {"OmbrixStudentRes*", "dialog", "102", nullptr},
    {"OmbrixStudentRes*", "dialog", "103", nullptr},
    {"OmbrixStudentRes*", "dialog", "104", nullptr},
    {"OmbrixStudentRes*", "dialog", "106", nullptr},
    {"OmbrixStudentRes*", "dialog", "113", nullptr},
    {"OmbrixStudentRes*", "dialog", "117", nullptr},
    {"OmbrixStudentRes*", "dialog", "132", nullptr},
    {"OmbrixStudentRes*", "dialog", "134", nullptr},
    {"OmbrixStudentRes*", "dialog", "216", nullptr},
    // The tray menu, the about command in its first submenu.
    {"OmbrixStudentRes*", "menu", "130", nullptr},
    // The licence and the software notices.
    {"OmbrixStudentRes*", "RTF", "113", nullptr},
    {"OmbrixStudentRes*", "RTF", "114", nullptr},
};

}  // namespace ombrix::student_app
