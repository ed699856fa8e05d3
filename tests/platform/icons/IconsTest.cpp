/*
 * Checks that IconForKind gives an icon for known and stray indexes alike, falling back to the
 * folder icon.
 */
#include "platform/icons/Icons.h"

#include "platform/icons/IconKind.h"

#include <gtest/gtest.h>

TEST(IconsTest, EveryKindAndAnyStrayIndexHasAnIcon) {
    for (std::int32_t kind : {0, 1, 2, 3, -1, static_cast<std::int32_t>(ICON_KIND_COUNT), 1000})
        EXPECT_FALSE(IconForKind(kind).isNull()) << "kind " << kind;
}

TEST(IconsTest, AStrayIndexGetsTheFolderIcon) {
    const QIcon folder = IconForKind(ICON_FOLDER);
    const QIcon stray = IconForKind(ICON_KIND_COUNT);
    // QIcon has no equality operator, so the rendered images are compared.
    EXPECT_EQ(folder.pixmap(16).toImage(), stray.pixmap(16).toImage());
}
