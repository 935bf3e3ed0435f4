// The three exports as a host sees them: the sensor table and the one list
// through which the capture object is handed out.
#include <gtest/gtest.h>

#include "PluginLibrary.h"

namespace {

class ExportsTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so the tests call the exports without checking
    // them for null.
    void SetUp() override {
        ASSERT_TRUE(plugin.loaded());
        ASSERT_NE(plugin.getSensorInfoList, nullptr);
        ASSERT_NE(plugin.getCapPlugins, nullptr);
        ASSERT_NE(plugin.getCapPluginsEx, nullptr);
    }
    PluginLibrary plugin;
};

TEST_F(ExportsTest, SensorTableHoldsTwoServedSensorsAndIsNullTerminated) {
    SensorInfo** table = plugin.getSensorInfoList();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table[0], nullptr);
    ASSERT_NE(table[1], nullptr);
    // A host walks the table up to this null entry, so a sensor added to the table moves it.
    EXPECT_EQ(table[2], nullptr);
    EXPECT_EQ(table[0]->vendorId, 0x1491);
    EXPECT_EQ(table[0]->productId, 0x0020);
    EXPECT_EQ(table[0]->flag, 0);
    EXPECT_EQ(table[1]->vendorId, 0x1491);
    EXPECT_EQ(table[1]->productId, 0x0088);
    EXPECT_EQ(table[1]->flag, 0);
    // A repeated call gives the same table, not a new copy.
    EXPECT_EQ(plugin.getSensorInfoList(), table);
}

TEST_F(ExportsTest, EveryHandingOutCallGivesTheSameObjectInTheSameList) {
    ZoCaptureBase** list = plugin.getCapPlugins();
    ASSERT_NE(list, nullptr);
    ZoCaptureBase* capture = list[0];
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(plugin.getCapPlugins(), list);
    // Checked after the second call, which must leave the same object in the first entry.
    EXPECT_EQ(list[0], capture);
}

// A pair is accepted if it is -1 for both ids or one of the two served sensors in full.
struct SensorPair {
    int32_t vendorId;
    int32_t productId;
    bool accepted;
};

class SensorPairTest : public ExportsTest, public ::testing::WithParamInterface<SensorPair> {};

TEST_P(SensorPairTest, AcceptedPairsHandOutTheObjectOthersEmptyTheList) {
    // The pointer is copied out first because the next call may overwrite the entry it came from.
    ZoCaptureBase* capture = plugin.getCapPlugins()[0];
    ZoCaptureBase** list = plugin.getCapPluginsEx(GetParam().vendorId, GetParam().productId);
    ASSERT_EQ(list, plugin.getCapPlugins()) << "there is only one list";
    // Repeated because getCapPlugins in the line above has put the object back into the shared
    // list. Without this call a rejected pair would appear accepted.
    list = plugin.getCapPluginsEx(GetParam().vendorId, GetParam().productId);
    EXPECT_EQ(list[0], GetParam().accepted ? capture : nullptr);
    EXPECT_EQ(list[1], nullptr);
    // A rejected pair leaves the object in existence: the same one comes back.
    EXPECT_EQ(plugin.getCapPlugins()[0], capture);
}

// The rejected pairs include -1 for just one of the ids, a known vendor with an unserved product,
// and the right ids in swapped places.
INSTANTIATE_TEST_SUITE_P(Pairs, SensorPairTest,
                         ::testing::Values(SensorPair{-1, -1, true}, SensorPair{0x1491, 0x20, true},
                                           SensorPair{0x1491, 0x88, true}, SensorPair{-1, 0x20, false},
                                           SensorPair{0x1491, -1, false}, SensorPair{0x1491, 0x21, false},
                                           SensorPair{0x1491, 0, false}, SensorPair{0x1234, 0x20, false},
                                           SensorPair{0, 0, false}, SensorPair{0x20, 0x1491, false}));

// The list is shared and not a snapshot: an unserved product empties the entry the host already
// holds, and -1 for both fills it again.
TEST_F(ExportsTest, AListTakenEarlierShowsWhatTheLatestCallWrote) {
    ZoCaptureBase** list = plugin.getCapPlugins();
    ZoCaptureBase* capture = list[0];
    plugin.getCapPluginsEx(0x1491, 0x21);
    EXPECT_EQ(list[0], nullptr);
    plugin.getCapPluginsEx(-1, -1);
    EXPECT_EQ(list[0], capture);
}

}  // namespace
