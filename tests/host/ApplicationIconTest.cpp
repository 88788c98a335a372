// The application's own icon is built into the host in every size it is drawn in.
#include <gtest/gtest.h>

#include <QIcon>
#include <QPixmap>

#include "host/ApplicationIcon.h"

TEST(ApplicationIconTest, EverySizeIsThere) {
  const QIcon icon = host::applicationIcon();
  for (const int size : {16, 22, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QPixmap pixmap = icon.pixmap(size, size);
    EXPECT_EQ(pixmap.size(), QSize(size, size));
    EXPECT_FALSE(pixmap.toImage().allGray());  // drawn, not an empty placeholder
  }
}
