// The built-in default-settings document that seeds app_settings on the first start of a database.
#pragma once

// 47 setting elements (id, value) under a settings element; values are kept exactly as written there.
extern const char default_settings_document[];
