// The advertisement: fetched once, at the first tick of the queue timer, shown on top once
// the picture has arrived, dragged with the left button, and kept where it was left.
#include "form1_fixture.h"
#include "update_server_fixture.h"

#include "WebImage.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>

namespace {
// Encodes a plain single-colour picture as JPEG in memory through a QBuffer. The default 220x150
// is the size the shown-on-top test expects the advert's pixmap to have after decoding.
QByteArray Picture(int width = 220, int height = 150)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return data;
}

// Builds one mouse event and delivers it synchronously. On a release no button is held any more,
// so the held set is empty; for a press or move the given button counts as held. The global
// position is mapped from the widget, so code that drags by global coordinates sees the same
// offsets as the local ones.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The single path the local server answers and the advert_url setting points at.
const QString PicturePath = QStringLiteral("/1_rek/rekl_kurs_esp_220x150.jpg");
} // namespace

class AdvertTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        // Written in SetUp, so the address is in place before any test creates the main window.
        WriteSetting(QStringLiteral("advert_url"), Server.Url(PicturePath));
    }

    // The first tick of the queue timer, as 2000 ms after the start.
    static void FirstTick() { Form1->atTimerTimer(); }

    // Waits until the download has ended, whatever its result.
    bool WaitForDownload() const
    {
        // Both halves are needed. Busy() alone is already false before the request has gone out,
        // so the wait would end at once. The request list alone would end the wait while the
        // download still runs.
        return WaitUntil([this] { return !Server.Requests.isEmpty() && !frm_reklama->WebImage1->Busy(); });
    }

    TLocalHttpServer Server;
};

TEST_F(AdvertTest, ShownOnTopOncePictureHasArrived)
{
    Server.Answer(PicturePath, Picture());
    CreateForm1();
    EXPECT_FALSE(frm_reklama->isVisible());
    FirstTick();
    ASSERT_TRUE(WaitUntil([] { return frm_reklama->isVisible(); }));
    EXPECT_TRUE(AdvertStarted);
    EXPECT_EQ(frm_reklama->WebImage1->pixmap().size(), QSize(220, 150));
    EXPECT_TRUE(frm_reklama->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frm_reklama->windowFlags() & Qt::FramelessWindowHint);
    // The window is expected 2 px wider and 1 px taller than the 220x150 picture.
    EXPECT_EQ(frm_reklama->size(), QSize(222, 151));
}

TEST_F(AdvertTest, FirstTickStartsTheTimerDrivenDownload)
{
    Server.Answer(PicturePath, Picture());
    CreateForm1();
    // Lets the real timer fire instead of calling the tick directly. This checks that the timer
    // itself is wired to the download.
    Form1->atTimer->setInterval(10); // as if a queue had re-armed it
    Form1->atTimer->start();
    ASSERT_TRUE(WaitUntil([] { return frm_reklama->isVisible(); }));
}

// One failing server answer. The name serves both as the printed parameter and as the test name
// suffix.
struct FailedPictureCase {
    const char* name;
    int status;
    QByteArray body;
};

// Makes gtest print a case by its name instead of dumping the raw body bytes.
inline void PrintTo(const FailedPictureCase& c, std::ostream* os)
{
    *os << c.name;
}


class AdvertFailureTest : public AdvertTest, public ::testing::WithParamInterface<FailedPictureCase> {};

TEST_P(AdvertFailureTest, WindowStaysHiddenAndNothingIsReported)
{
    Server.Answer(PicturePath, GetParam().body, GetParam().status);
    CreateForm1();
    FirstTick();
    ASSERT_TRUE(WaitForDownload());
    // Gives anything the failed download queued time to run before checking that nothing showed.
    ProcessMessagesFor(20);
    EXPECT_FALSE(frm_reklama->isVisible());
    EXPECT_TRUE(Boxes.isEmpty());
}

// A 404 carrying a valid picture shows that the status alone must reject it. The other two cases
// are a 200 with a body that is not a picture and a 200 with no body.
INSTANTIATE_TEST_SUITE_P(Failures, AdvertFailureTest,
                         ::testing::Values(FailedPictureCase{"NotFound", 404, Picture()},
                                           FailedPictureCase{"NotAPicture", 200, "<html>moved</html>"},
                                           FailedPictureCase{"Empty", 200, QByteArray()}),
                         [](const ::testing::TestParamInfo<FailedPictureCase>& info) {
                             // gtest needs identifier-like suffixes; each name here has no spaces
                             // or punctuation.
                             return std::string(info.param.name);
                         });

TEST_F(AdvertTest, TriedOnceAtTheFirstTickOnly)
{
    Server.Answer(PicturePath, QByteArray(), 404);
    CreateForm1();
    FirstTick();
    ASSERT_TRUE(WaitForDownload());
    // Two more ticks after a failed download must not fetch again, so exactly one request is
    // expected.
    FirstTick();
    FirstTick();
    ProcessMessagesFor(50);
    EXPECT_EQ(Server.Requests.size(), 1);
}

// Shift at the first tick counts as the one attempt: AdvertStarted is set, yet nothing is
// requested, and the later tick without Shift does not try again.
TEST_F(AdvertTest, ShiftHeldAtTheFirstTickSuppressesItForTheRun)
{
    Server.Answer(PicturePath, Picture());
    CreateForm1();
    SetShiftDownOverride(true);
    FirstTick();
    SetShiftDownOverride(false);
    FirstTick();
    ProcessMessagesFor(100);
    EXPECT_TRUE(AdvertStarted);
    EXPECT_TRUE(Server.Requests.isEmpty());
    EXPECT_FALSE(frm_reklama->isVisible());
}

TEST_F(AdvertTest, EmptyAddressTurnsItOff)
{
    WriteSetting(QStringLiteral("advert_url"), QString());
    CreateForm1();
    FirstTick();
    ProcessMessagesFor(50);
    EXPECT_TRUE(Server.Requests.isEmpty());
    // With no address nothing is requested, and the image widget is not left busy.
    EXPECT_FALSE(frm_reklama->WebImage1->Busy());
}

TEST_F(AdvertTest, LeftButtonDragsTheWindowAndTheNextStartShowsItThere)
{
    Server.Answer(PicturePath, Picture());
    CreateForm1();
    FirstTick();
    ASSERT_TRUE(WaitUntil([] { return frm_reklama->isVisible(); }));
    QWidget* picture = frm_reklama->WebImage1;

    const QPoint before = frm_reklama->pos();
    // A drag with the right button must leave the window where it was.
    SendMouse(picture, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
    SendMouse(picture, QEvent::MouseMove, {60, 40}, Qt::RightButton);
    SendMouse(picture, QEvent::MouseButtonRelease, {60, 40}, Qt::RightButton);
    EXPECT_EQ(frm_reklama->pos(), before);

    SendMouse(picture, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(picture, QEvent::MouseMove, {60, 40}, Qt::LeftButton);
    SendMouse(picture, QEvent::MouseButtonRelease, {60, 40}, Qt::LeftButton);
    const QPoint dragged = frm_reklama->pos();
    // The window moves by the pointer's travel: (60,40) minus (10,10) gives (50,30).
    EXPECT_EQ(dragged, before + QPoint(50, 30));
    SendMouse(picture, QEvent::MouseMove, {90, 90}, Qt::NoButton);
    EXPECT_EQ(frm_reklama->pos(), dragged); // released: no longer follows

    // After the restart the request list is cleared so the wait below depends on a fresh download;
    // the window must come up at the dragged position.
    RestartForm1();
    Server.Requests.clear();
    FirstTick();
    ASSERT_TRUE(WaitUntil([] { return frm_reklama->isVisible(); }));
    EXPECT_EQ(frm_reklama->pos(), dragged);
}
