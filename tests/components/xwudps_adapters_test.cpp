/*
 * Tests the network adapter listing and the addresses a TXwUDPS component reports. The system
 * query is replaced through SetAdapterSource, so each test decides which adapters or error code
 * the query returns. List starts from a stale entry to show that ListNetworkAdapters replaces the
 * whole list. The last test runs against the computer's real adapters.
 */
#include "xwudps_fixture.h"

#include "NetworkAdapters.h"

namespace {

TAdapterInfo Adapter(const QString& name, const QString& ip, const QString& gateway, const QByteArray& mac)
{
    TAdapterInfo adapter;
    adapter.Description = name + QStringLiteral(" adapter");
    adapter.AdapterName = name;
    adapter.Address = mac;
    adapter.IpAddress = ip;
    adapter.IpMask = QStringLiteral("255.255.255.0");
    adapter.Gateway = gateway;
    return adapter;
}

// The line produced both for ERROR_NO_DATA and for a success with no adapters.
const QString kNoAdapter = QStringLiteral("No network adapter on the local computer.");

// The adapter query answers from Query, which each test sets.
class UdpAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda returns Query at each call, so a test changes the answer by assigning Query.
        SetAdapterSource([this] { return Query; });
    }
    // Cleared so that no later call reaches this fixture after it is destroyed.
    void TearDown() override { SetAdapterSource({}); }

    QStringList List(bool allAdapters, bool addressForm, bool macForm)
    {
        QStringList list{QStringLiteral("stale")};
        ListNetworkAdapters(list, allAdapters, addressForm, macForm);
        return list;
    }

    TAdapterQuery Query;
    const TAdapterInfo Lan = Adapter("eth0", "10.1.2.3", "10.1.2.1", QByteArray::fromHex("0a1b2c3d4e5f"));
    const TAdapterInfo Lab = Adapter("eth1", "172.16.0.9", "0.0.0.0", QByteArray::fromHex("00000000000a"));
    const TAdapterInfo Down = Adapter("eth2", "0.0.0.0", "10.9.9.1", QByteArray::fromHex("0102030405ff"));
};

TEST_F(UdpAdaptersTest, ErrorsBecomeTheOnlyLine)
{
    const struct {
        int error;
        QString line;
    } cases[] = {
        {ERROR_NOT_SUPPORTED,
         "GetAdaptersInfo is not supported by the operating system running on the local computer."},
        {ERROR_NO_DATA, kNoAdapter},
        {ERROR_SUCCESS, kNoAdapter}, // success without any adapter
        {1234, "GetAdaptersInfo failed with error #1234"},
    };
    for (const auto& c : cases) {
        // An error code with no adapters; the whole result is one line.
        Query = {c.error, {}};
        EXPECT_EQ(List(true, true, false), QStringList{c.line}) << c.error;
    }
}

TEST_F(UdpAdaptersTest, FormsAndFilters)
{
    Query.Adapters = {Lan, Lab, Down};
    EXPECT_EQ(List(true, true, false), (QStringList{"10.1.2.3", "172.16.0.9"}));
    // With allAdapters false, only Lan, the adapter with a gateway, is listed; Down, with no IP,
    // is left out of the IP and MAC forms.
    EXPECT_EQ(List(false, true, false), QStringList{"10.1.2.3"});
    EXPECT_EQ(List(true, false, true), (QStringList{"0A-1B-2C-3D-4E-5F", "00-00-00-00-00-0A"}));
    Query.Adapters[0].DhcpEnabled = true;
    Query.Adapters[0].DhcpServer = QStringLiteral("10.1.2.1");
    // With both form flags false, one labelled line is given per field, including the DHCP lines
    // now set on Lan.
    EXPECT_EQ(List(false, false, false),
              (QStringList{"Desc: eth0 adapter", "Name: eth0", "MAC: 0A-1B-2C-3D-4E-5F", "IP: 10.1.2.3",
                           "Mask: 255.255.255.0", "Gateway: 10.1.2.1", "DHCP enabled: 1", "DHCP: 10.1.2.1"}));
}

TEST_F(UdpAdaptersTest, ComponentAddressesFollowTheComputer)
{
    Query.Adapters = {Lab};
    TXwUDPS udp(nullptr);
    EXPECT_EQ(udp.pcIPs(), QStringList{"172.16.0.9"});
    // pcIP needs an adapter with a gateway, and Lab has none; pcMAC gives Lab's address without
    // dashes.
    EXPECT_EQ(udp.pcIP(), QString()); // no adapter with a gateway
    EXPECT_EQ(udp.pcMAC(), QStringLiteral("00000000000A"));

    // Every read is fresh; pcIP and pcMAC change only when asked to.
    Query.Adapters = {Lab, Lan};
    EXPECT_EQ(udp.pcIPs(), (QStringList{"172.16.0.9", "10.1.2.3"}));
    EXPECT_EQ(udp.pcIP(), QString());
    udp.RefreshPcIP();
    EXPECT_EQ(udp.pcIP(), QStringLiteral("10.1.2.3"));
    // The given text is not used; the MAC is read from the current adapters again and now comes
    // out as Lan's.
    udp.SetpcMAC(QStringLiteral("ignored"));
    EXPECT_EQ(udp.pcMAC(), QStringLiteral("0A1B2C3D4E5F"));

    // Without a gateway adapter pcIP keeps its value; a failed query is taken as an address.
    Query.Adapters = {Lab};
    udp.RefreshPcIP();
    EXPECT_EQ(udp.pcIP(), QStringLiteral("10.1.2.3"));
    Query = {ERROR_NO_DATA, {}};
    udp.RefreshPcIP();
    // A failed query gives its message as the only entry, and RefreshPcIP takes that line as the
    // address.
    EXPECT_EQ(udp.pcIPs(), QStringList{kNoAdapter});
    EXPECT_EQ(udp.pcIP(), kNoAdapter);
}

// A window's layout makes the component; its addresses are there once the window is built,
// read in one look at the adapters (each look walks the system's interfaces and routes).
TEST_F(UdpAdaptersTest, ComponentOfAWindowLayoutReadsTheAdaptersOnce)
{
    class HostForm : public TForm {
    public:
        HostForm()
        {
            BeginLayout();
            Udp = new TXwUDPS(this);
            EndLayout();
        }
        TXwUDPS* Udp;
    };
    Query.Adapters = {Lab, Lan};
    int looks = 0;
    // Counts calls to the adapter source, showing that building the window looks only once.
    SetAdapterSource([&] {
        ++looks;
        return Query;
    });
    HostForm form;
    EXPECT_EQ(looks, 1);
    // pcIP comes from Lan, the adapter with a gateway, while pcMAC comes from Lab, which is first
    // in the list.
    EXPECT_EQ(form.Udp->pcIP(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(form.Udp->pcMAC(), QStringLiteral("00000000000A"));
    EXPECT_EQ(form.Udp->pcIPs(), (QStringList{"172.16.0.9", "10.1.2.3"}));
}

TEST_F(UdpAdaptersTest, MacIsTheFirstNonZeroHardwareAddress)
{
    // The all-zero loopback address is skipped, so Down, the first non-zero one, gives the MAC
    // even though it has no IP; an empty list gives an empty string.
    Query.Adapters = {Adapter("lo", "127.0.0.1", "0.0.0.0", QByteArray(6, '\0')), Down, Lan};
    EXPECT_EQ(GetNetBiosMac(), QStringLiteral("0102030405FF"));
    Query.Adapters = {};
    EXPECT_EQ(GetNetBiosMac(), QString());
}

TEST(UdpSystemAdaptersTest, ListsTheComputersAdaptersWithoutLoopback)
{
    // The adapters depend on the machine, so only what every listed adapter must have is checked:
    // it is not the loopback address and it has a name.
    for (const TAdapterInfo& adapter : SystemAdapters().Adapters) {
        EXPECT_NE(adapter.IpAddress, QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(adapter.AdapterName.isEmpty());
    }
}

} // namespace
