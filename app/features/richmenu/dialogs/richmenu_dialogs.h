#pragma once

// The rich-menu page's small dialogs: a new group from a template, a new
// page, renaming, the publish confirmation and the LINE test user (offered
// from the shop's recent conversations), with the miniature page preview and
// the template card two of them share. Each show function opens its dialog
// over the context's window and calls done once when it closes: with the
// user's choice, or with none (false for the publish confirmation) when it
// was dismissed. The dialog is returned open and deletes itself when closed.

#include "features/richmenu/dialogs/richmenu_add_page_dialog.h"
#include "features/richmenu/dialogs/richmenu_group_template_dialog.h"
#include "features/richmenu/dialogs/richmenu_publish_dialog.h"
#include "features/richmenu/dialogs/richmenu_rename_dialog.h"
#include "features/richmenu/dialogs/richmenu_template_cards.h"
#include "features/richmenu/dialogs/richmenu_test_user_dialog.h"
