/*
 * Chooses whether the app library's public symbols are exported or imported, depending on
 * KIVORA_APP_LIBRARY.
 */
#pragma once

#include <QtGlobal>

#if defined(KIVORA_APP_LIBRARY)
#define KIVORA_APP_EXPORT Q_DECL_EXPORT
#else
#define KIVORA_APP_EXPORT Q_DECL_IMPORT
#endif
