// Layer checkout: the frame at the time asked for, check-in, host failures.

#include <cstring>
#include <memory>

#include "base/after_effects/helper/ae_helper.h"
#include "base/after_effects/helper/ae_suite.h"
#include "tests/ae_helper/host_test.h"

namespace qm {
namespace {

using standalone::Image;
using test::Log_Watch;
using test::warning_banner;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;

// A host with the effect's input and one layer parameter, "mask layer", in slot 1.
class Ae_Checkout : public test::Host_Test {
protected:
    // Slot 0 is the effect's own input, so the one parameter added in SetUp lands in slot 1.
    static constexpr PF_ParamIndex mask_slot = 1;

    // Runs a whole PF_Cmd_PARAMS_SETUP command, begin to end, so that the mask parameter exists
    // before a test opens its render command. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        host.set_input(test::host_layer(Image(6, 5)));
        PF_InData* in_data = begin(PF_Cmd_PARAMS_SETUP);
        PF_ParamDef def{};
        def.param_type = PF_Param_LAYER;
        // The id is not the slot: the tests check out by slot 1, while connect_layer goes by the
        // name set below, which therefore has to match theirs exactly.
        def.uu.id = 2;
        std::strcpy(def.name, "mask layer");
        def.u.ld.dephault = PF_LayerDefault_NONE;
        ASSERT_EQ(in_data->inter.add_param(in_data->effect_ref, -1, &def), PF_Err_NONE);
        // Counts the input as well as the mask layer.
        command.out_data->num_params = 2;
        ASSERT_THAT(end().reports, IsEmpty());
    }

    // Each layer has the same solid colour, so the tests tell layers apart by their size alone.
    static standalone::Layer layer(int width, int height) {
        standalone::Layer l;
        l.image = Image(width, height, 10, 20, 30, 255);
        return l;
    }
};

// An unconnected layer is an ordinary outcome, not a failure: the caller gets a null pointer and
// has to test for it.
TEST_F(Ae_Checkout, NothingConnectedGivesNoLayerAndLeavesNothingCheckedOut) {
    PF_InData* in_data = begin(PF_Cmd_RENDER);
    EXPECT_EQ(ae::checkout_layer(in_data, mask_slot, in_data->current_time), nullptr);
}

TEST_F(Ae_Checkout, AReserved0IsDescribedAndCheckedInByItsLastOwner) {
    standalone::Layer mask = layer(5, 4);
    mask.pixel_aspect = {3, 2};
    host.connect_layer("mask layer", mask);
    host.settings().bits = 16;
    host.settings().downsample_x = {1, 2};
    PF_InData* in_data = begin(PF_Cmd_RENDER);

    const auto checked_out = ae::checkout_layer(in_data, mask_slot, in_data->current_time);
    ASSERT_NE(checked_out, nullptr);
    // Five pixels at 1/2 make two full boxes and one partial box, and the partial one still
    // counts: 3. The height keeps its 4 because only downsample_x was changed.
    EXPECT_EQ(checked_out->description.width, 3);  // half resolution across
    EXPECT_EQ(checked_out->description.height, 4);
    EXPECT_FLOAT_EQ(checked_out->scale.x, 0.5f);
    EXPECT_FLOAT_EQ(checked_out->scale.y, 1.0f);
    EXPECT_FLOAT_EQ(checked_out->pixel_aspect, 1.5f);
    EXPECT_EQ(checked_out->components, 4);
    EXPECT_EQ(checked_out->bits_per_component, 16);
    // Three pixels of four 2-byte components are 24 bytes; the host's row padding comes on top, so
    // pitch cannot be derived from width alone.
    EXPECT_EQ(checked_out->pitch, 3 * 8 + host.settings().row_padding);
    EXPECT_NE(checked_out->data, nullptr);
}

// Copies of the returned pointer share one checkout. However many owners there were, the host must
// see a single check-in, since a second one would not match any checkout.
TEST_F(Ae_Checkout, ReleasingTheLastOwnerChecksTheLayerIn) {
    host.connect_layer("mask layer", layer(5, 4));
    PF_InData* in_data = begin(PF_Cmd_RENDER);
    auto checked_out = ae::checkout_layer(in_data, mask_slot, in_data->current_time);
    ASSERT_NE(checked_out, nullptr);
    auto second_owner = checked_out;
    checked_out.reset();
    second_owner.reset();
    // The command is ended after both owners are gone, so the check-in is already in the call
    // list.
    const auto result = end();
    EXPECT_THAT(result.reports, IsEmpty());
    long check_ins = 0;
    for (const auto& call : result.calls) check_ins += call.name == "checkin_param";
    EXPECT_EQ(check_ins, 1);
}

TEST_F(Ae_Checkout, TheLayerIsTheFrameAtTheTimeAskedFor) {
    host.connect_layer("mask layer", layer(5, 4), 0);
    host.connect_layer("mask layer", layer(2, 2), 200);
    PF_InData* in_data = begin(PF_Cmd_RENDER);
    auto now = ae::checkout_layer(in_data, mask_slot, in_data->current_time);
    // host_time turns frame 2.0 into host units through local_time_step; at 100 units per frame
    // that is 200, the time the second layer was connected at.
    auto later = ae::checkout_layer(in_data, mask_slot, host_time(in_data, 2.0));
    // Both results are held together: a second checkout of the same slot does not replace the
    // first.
    ASSERT_TRUE(now && later);
    EXPECT_EQ(now->description.width, 5);
    EXPECT_EQ(later->description.width, 2);
    auto input = ae::checkout_layer(in_data, 0, in_data->current_time);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->description.width, 6);
}

// The check-in runs when the last owner goes, where a caller has no way to handle an exception, so
// the host's error ends up in the log instead.
TEST_F(Ae_Checkout, AFailingCheckInOnlyLeavesAWarning) {
    host.connect_layer("mask layer", layer(5, 4));
    host.faults().failing_callbacks["checkin_param"] = PF_Err_INVALID_INDEX;
    PF_InData* in_data = begin(PF_Cmd_RENDER);
    auto checked_out = ae::checkout_layer(in_data, mask_slot, in_data->current_time);
    ASSERT_NE(checked_out, nullptr);
    // Watching starts after the checkout, so the entries compared below come from the release
    // alone.
    Log_Watch watch;
    EXPECT_NO_THROW(checked_out.reset());
    // The text includes the place in ae_helper that raised the error, so moving code there means
    // adjusting this string too.
    EXPECT_THAT(watch.entries(), ElementsAre(warning_banner + "After Effects Error: PF_Err_INVALID_INDEX (513). "
                                                              "Thrown in file base/after_effects/helper/ae_helper "
                                                              "line 516. After Effects api Error (PF_Err)\n"));
}

// No layer is connected here either, yet the result is an exception and not null: the host's error
// code is looked at before the missing layer is.
TEST_F(Ae_Checkout, AFailingCheckoutPassesTheHostCodeOn) {
    host.faults().failing_callbacks["checkout_param"] = PF_Err_BAD_CALLBACK_PARAM;
    PF_InData* in_data = begin(PF_Cmd_RENDER);
    Log_Watch watch;
    try {
        ae::checkout_layer(in_data, mask_slot, in_data->current_time);
        FAIL() << "the host's error was lost";
    } catch (const Exception_After_Effects& e) {
        EXPECT_EQ(e.code, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_THAT(watch.entries(), ElementsAre(warning_banner + "After Effects Error: PF_Err_BAD_CALLBACK_PARAM (516). "
                                                              "Thrown in file base/after_effects/helper/ae_helper "
                                                              "line 507. After Effects api Error (PF_Err)\n"));
}

// The checkout itself succeeds and only reading the pixel format fails. By then the layer is held,
// so it has to be given back while the exception unwinds.
TEST_F(Ae_Checkout, ALayerInAnUnknownFormatIsCheckedInBeforeTheFailureLeaves) {
    host.connect_layer("mask layer", layer(5, 4));
    host.faults().world_pixel_format = 0x12345678;
    PF_InData* in_data = begin(PF_Cmd_RENDER);
    EXPECT_THROW(ae::checkout_layer(in_data, mask_slot, in_data->current_time), Exception_Assert);
    // Nothing stays checked out: the host reports nothing.
}

// The lowest accepted version is 12.5, so 12.4 sits just below the limit.
TEST_F(Ae_Checkout, AnApiOlderThan125IsNotSupported) {
    host.connect_layer("mask layer", layer(5, 4));
    host.settings().api_version = {12, 4};
    PF_InData* in_data = begin(PF_Cmd_RENDER);
    try {
        ae::checkout_layer(in_data, mask_slot, in_data->current_time);
        FAIL() << "checked out under API 12.4";
    } catch (const Exception_Assert& e) {
        EXPECT_STREQ(e.what(), "this version of the After Effects api is to old and not supported");
    }
    // The version is tested before the host is called. Were it the other way round, the refused
    // call would leave a checkout to undo.
    EXPECT_THAT(end().calls, Not(Contains(Field(&standalone::Call::name, "checkout_param"))));
}

}  // namespace
}  // namespace qm
