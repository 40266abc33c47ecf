/*
 * Gives each support test a shown 900 by 700 window, with the support settings and the URL opener
 * replaced by the fixture's own members, plus helpers that find the sheet, its rows and the
 * current notice.
 */
#pragma once

#include "data/support_links.h"
#include "features/support/support_sheet.h"
#include "features/support/support_sheet_widget.h"
#include "features/support/support_tile.h"
#include "support/await.h"
#include "support/recording_url_opener.h"
#include "widgets/notice_host.h"
#include "support/override_scope.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace quilra::test {

// A shown window with the support settings and the link opener replaced.
class SupportWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(900, 700);
        window.show();
    }

    SupportSheet* sheet() { return window.findChild<SupportSheet*>(); }

    // Opens the sheet and waits until it is fully up.
    SupportSheet* openSheet()
    {
        // The sheet's task is kept in pending so a test can close the sheet and then await its
        // end.
        pending.emplace(showSupportSheet(&window));
        SupportSheet* s = sheet();
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(runUntil([&] { return s->isFullyShown(); }, std::chrono::milliseconds(5000)));
        return s;
    }

    SupportTile* row(const char* id)
    {
        // Rows are found by object name, supportRow_ plus the id, as in supportRow_contact.
        return window.findChild<SupportTile*>(QStringLiteral("supportRow_") + QString::fromLatin1(id));
    }

    QString notice()
    {
        // An empty string stands for no notice host.
        const QPointer<NoticeHost> host = NoticeHost::of(&window);
        return host ? host->currentText() : QString();
    }

    SupportSettings settings = SupportSettings::ofThisBuild();
    RecordingUrlOpener opener;
    QWidget window;
    std::optional<QCoro::Task<>> pending;
    // Declared after settings, opener and pending, so these scopes are destroyed first, while the
    // objects they point at still exist.
    OverrideScope<UrlOpener*> installedOpener{&UrlOpener::setOverride, &opener};
    OverrideScope<const SupportSettings*> installedSettings{&SupportSettings::setOverride, &settings};
};

} // namespace quilra::test
