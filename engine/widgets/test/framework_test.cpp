#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/value_notifier.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/render_object_widget.hpp"
#include "engine/widgets/test/widget_tester.hpp"

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using testing::WidgetTester;

std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

// Records its lifecycle; its size comes from an inherited value when `depends` is set.
class Probe final : public StatefulWidget {
public:
    Probe(std::string name, bool depends = false, KeyRef key = {})
        : StatefulWidget(std::move(key))
        , name(std::move(name))
        , depends(depends)
    {
    }
    std::string name;
    bool depends;
    std::unique_ptr<StateBase> createState() const override;
};

class Width final : public InheritedWidget {
public:
    Width(double value, WidgetRef child)
        : InheritedWidget(std::move(child))
        , value(value)
    {
    }
    double value;
    bool updateShouldNotify(InheritedWidget const& old) const override
    {
        return static_cast<Width const&>(old).value != value;
    }
};

class ProbeState final : public State<Probe> {
public:
    int counter = 0;
    std::string born;
    void initState() override
    {
        born = widget().name;
        journal().push_back(widget().name + " init");
    }
    void didChangeDependencies() override { journal().push_back(widget().name + " deps"); }
    void didUpdateWidget(Widget const&) override { journal().push_back(widget().name + " update"); }
    void dispose() override { journal().push_back(widget().name + " dispose " + std::to_string(counter)); }
    WidgetRef build(BuildContext& context) override
    {
        journal().push_back(widget().name + " build");
        double w = 10;
        if (widget().depends)
            w = context.dependOnInheritedWidgetOfExactType<Width>()->value;
        return make<SizedBox>(w, 10.0);
    }
};

std::unique_ptr<StateBase> Probe::createState() const { return std::make_unique<ProbeState>(); }

void collectBirths(Element& root, std::vector<std::string>& births)
{
    if (auto* stateful = dynamic_cast<StatefulElement*>(&root))
        if (auto* probe = dynamic_cast<ProbeState*>(&stateful->state()))
            births.push_back(probe->born);
    root.visitChildren([&](Element& child) { collectBirths(child, births); });
}

ProbeState& stateOf(std::shared_ptr<GlobalKey> const& key)
{
    return static_cast<ProbeState&>(static_cast<StatefulElement*>(key->currentContext())->state());
}

TEST(Framework, StateLifecycleRunsInOrderAndSetStateRebuildsInTheNextFrame)
{
    journal().clear();
    auto key = std::make_shared<GlobalKey>();
    WidgetTester tester(make<Center>(make<Probe>("a", false, key)));
    EXPECT_EQ(journal(), (std::vector<std::string> {"a init", "a deps", "a build"}));

    auto held = stateOf(key).shared_from_this();
    ProbeState& state = static_cast<ProbeState&>(*held);
    EXPECT_TRUE(state.mounted());
    state.setState([&] { state.counter = 7; });
    EXPECT_EQ(journal().size(), 3u) << "rebuilds wait for the frame";
    tester.pump();
    EXPECT_EQ(journal().back(), "a build");

    tester.pumpWidget(make<Center>(make<Probe>("a", false, key)));
    EXPECT_EQ(journal()[journal().size() - 2], "a update");

    tester.pumpWidget(make<Center>(make<SizedBox>(1.0, 1.0)));
    EXPECT_EQ(journal().back(), "a dispose 7");
    EXPECT_EQ(key->currentContext(), nullptr);
    EXPECT_FALSE(state.mounted());
    state.setState(); // after dispose: ignored
    tester.pump();
}

TEST(Framework, OnlyDependentsRebuildAndOnlyWhenTheInheritedWidgetSaysSo)
{
    journal().clear();
    auto tree = [](double width) {
        return make<Width>(width, make<Column>(WidgetList {make<Probe>("dep", true), make<Probe>("free")}));
    };
    WidgetTester tester(tree(20));
    journal().clear();
    tester.pumpWidget(tree(20));
    // Both are updated by the parent's rebuild, but nothing reports a dependency change.
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "dep deps"), 0);
    journal().clear();
    tester.pumpWidget(tree(30));
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "dep deps"), 1);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "free deps"), 0);
    auto* column = tester.view().renderView().child();
    EXPECT_EQ(column->children()[0]->size(), (Size {30, 10}));
}

TEST(Framework, KeyedChildrenKeepTheirStateWhenReordered)
{
    journal().clear();
    auto k1 = std::make_shared<UniqueKey>();
    auto k2 = std::make_shared<UniqueKey>();
    auto g1 = std::make_shared<GlobalKey>();
    auto g2 = std::make_shared<GlobalKey>();
    auto tree = [&](bool swapped) {
        WidgetRef a = make<Padding>(EdgeInsets {}, make<Probe>("a", false, g1), k1);
        WidgetRef b = make<Padding>(EdgeInsets {}, make<Probe>("b", false, g2), k2);
        return make<Column>(
            FlexConfig {.mainAxisSize = MainAxisSize::min, .crossAxisAlignment = CrossAxisAlignment::start},
            swapped ? WidgetList {b, a} : WidgetList {a, b});
    };
    WidgetTester tester(tree(false));
    stateOf(g1).counter = 1;
    stateOf(g2).counter = 2;
    tester.pumpWidget(tree(true));
    EXPECT_EQ(stateOf(g1).counter, 1);
    EXPECT_EQ(stateOf(g2).counter, 2);
    EXPECT_EQ(
        std::count_if(journal().begin(), journal().end(), [](auto& l) { return l.find("dispose") != l.npos; }), 0);
    // b is first now: a's box sits below it.
    EXPECT_EQ(g1->currentRenderBox()->localToGlobal({}), (Offset {0, 10}));
    EXPECT_EQ(g2->currentRenderBox()->localToGlobal({1, 1}), (Offset {1, 1}));
}

// Each state found below `root`, in order, by the name its widget had when the state was made.
void collectBirths(Element& root, std::vector<std::string>& births);

// A list of children given as words: "a" is a probe named a, "Ka" the same with a key of its own (the same key in
// every list), "[a]" a probe under a padding (another type at that place), "_" no widget.
TEST(Framework, ChildListsKeepElementsByKeyAndByPlaceAndTypeOtherwise)
{
    struct Case {
        char const* before;
        char const* after;
        std::vector<std::string> births; // of the states after the change, in order
        std::vector<std::string> lifecycle; // the states made and disposed by the change, in order
    };
    const Case cases[] = {
        {"a b", "a b", {"a", "b"}, {}},
        {"a b", "b a", {"a", "b"}, {}}, // unkeyed: by place
        {"Ka Kb", "Kb Ka", {"b", "a"}, {}},
        {"Ka b", "b Ka", {"b", "a"}, {}},
        {"a b", "a b c", {"a", "b", "c"}, {"c init"}},
        {"a b c", "a c", {"a", "b"}, {"c dispose"}},
        {"a b", "a _ b", {"a", "b"}, {}},
        // The unkeyed widgets after one of another type find no element: they and the rest are made anew.
        {"a [b] c", "a b c", {"a", "b", "c"}, {"b init", "c init", "b dispose", "c dispose"}},
        {"Ka", "K[a]", {"a"}, {"a dispose", "a init"}},
        {"a Kb", "a Kc", {"a", "c"}, {"c init", "b dispose"}},
    };
    std::map<char, KeyRef> keys;
    auto list = [&](std::string const& words) {
        WidgetList widgets;
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            if (word == "_") {
                widgets.push_back(nullptr);
                continue;
            }
            const bool keyed = word[0] == 'K';
            const bool padded = word[keyed] == '[';
            const std::string name(1, word[keyed + padded]);
            KeyRef key;
            if (keyed) {
                auto& k = keys[name[0]];
                if (!k)
                    k = std::make_shared<UniqueKey>();
                key = k;
            }
            widgets.push_back(padded ? make<Padding>(EdgeInsets {}, make<Probe>(name), key)
                                     : WidgetRef(make<Probe>(name, false, key)));
        }
        return make<Column>(FlexConfig {.mainAxisSize = MainAxisSize::min}, std::move(widgets));
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        WidgetTester tester(list(c.before));
        journal().clear();
        tester.pumpWidget(list(c.after));
        std::vector<std::string> lifecycle;
        for (std::string const& line : journal()) {
            if (line.ends_with(" init"))
                lifecycle.push_back(line);
            else if (auto at = line.find(" dispose"); at != line.npos)
                lifecycle.push_back(line.substr(0, at + 8)); // without the counter
        }
        EXPECT_EQ(lifecycle, c.lifecycle);
        std::vector<std::string> births;
        collectBirths(*tester.view().rootElement(), births);
        EXPECT_EQ(births, c.births);
        EXPECT_EQ(tester.view().renderView().child()->children().size(), c.births.size());
        tester.pumpWidget(make<SizedBox>(1.0, 1.0));
    }
}

// Builds a box of one type or another: its element's render box changes on a rebuild of its own.
class Swapping final : public StatefulWidget {
public:
    explicit Swapping(KeyRef key)
        : StatefulWidget(std::move(key))
    {
    }
    std::unique_ptr<StateBase> createState() const override;
};

class SwappingState final : public State<Swapping> {
public:
    bool colored = false;
    WidgetRef build(BuildContext&) override
    {
        return colored ? WidgetRef(make<ColoredBox>(Color(0xFF000000), make<SizedBox>(6.0, 6.0)))
                       : WidgetRef(make<SizedBox>(4.0, 4.0));
    }
};

std::unique_ptr<StateBase> Swapping::createState() const { return std::make_unique<SwappingState>(); }

TEST(Framework, ParentDataReachesTheBoxBelowWhenItsPlaceOrTheBoxChanges)
{
    auto key = std::make_shared<GlobalKey>();
    auto tree = [&](double left) {
        PositionedConfig at;
        at.left = left;
        at.top = 3;
        return make<Stack>(
            StackConfig {}, WidgetList {make<SizedBox>(100.0, 100.0), make<Positioned>(at, make<Swapping>(key))});
    };
    WidgetTester tester(tree(5));
    auto offset = [&] { return key->currentRenderBox()->localToGlobal({}); };
    EXPECT_EQ(offset(), (Offset {5, 3}));
    tester.pumpWidget(tree(9));
    EXPECT_EQ(offset(), (Offset {9, 3}));
    // The state's own rebuild makes a new box: the stack takes it in the old one's place, with the same hints.
    auto& state = static_cast<SwappingState&>(static_cast<StatefulElement*>(key->currentContext())->state());
    state.setState([&] { state.colored = true; });
    tester.pump();
    auto* stack = tester.view().renderView().child();
    ASSERT_EQ(stack->children().size(), 2u);
    EXPECT_EQ(stack->children()[1], key->currentRenderBox());
    EXPECT_EQ(offset(), (Offset {9, 3}));
    EXPECT_EQ(key->currentRenderBox()->size(), (Size {6, 6}));
}

// Places a box in a stack from inside its own build: the parent data widget sits below a component.
class Placed final : public StatelessWidget {
public:
    explicit Placed(double left)
        : left(left)
    {
    }
    double left;
    WidgetRef build(BuildContext&) const override
    {
        PositionedConfig at;
        at.left = left;
        at.bottom = 2;
        return make<Positioned>(at, make<SizedBox>(7.0, 7.0));
    }
};

// The render tree as text: each box's type, size and the layout hints and offset its parent gave it.
void describe(RenderBox const& box, std::ostringstream& out, int depth = 0)
{
    ParentData const& d = box.parentData();
    auto hint = [&](char const* name, std::optional<double> const& v) {
        if (v)
            out << ' ' << name << '=' << *v;
    };
    out << std::string(depth * 2, ' ') << typeid(box).name() << ' ' << box.size().width << 'x' << box.size().height
        << " at " << d.offset.dx << ',' << d.offset.dy << " flex=" << d.flex << " fit=" << int(d.fit);
    hint("left", d.left);
    hint("top", d.top);
    hint("right", d.right);
    hint("bottom", d.bottom);
    hint("width", d.width);
    hint("height", d.height);
    out << '\n';
    for (RenderBox const* child : box.children())
        describe(*child, out, depth + 1);
}

std::string describe(WidgetTester& tester)
{
    std::ostringstream out;
    describe(*tester.view().renderView().child(), out);
    return out.str();
}

// Whatever changed between two builds, the updated render tree is the one a fresh build of the second gives: the
// boxes, their order, and every hint a parent data widget sets, whether it sits right below the parent or below a
// component that builds it.
TEST(Framework, AnUpdatedTreeEqualsAFreshBuildOfTheSameWidgets)
{
    struct Shape {
        int flex = 1;
        FlexFit fit = FlexFit::loose;
        double left = 5; // of the positioned child of the stack
        double placed = 3; // of the box a component places
        bool colored = false; // the positioned box under a colored box, a box of another type
        bool positioned = true; // the stack's second child positioned, or the same box unpositioned
        bool extra = false; // a further child of the stack
        bool swapped = false; // the keyed children of the stack in the other order
    };
    auto keyA = std::make_shared<UniqueKey>();
    auto keyB = std::make_shared<UniqueKey>();
    auto tree = [&](Shape const& s) {
        WidgetRef box = make<SizedBox>(11.0, 9.0);
        if (s.colored)
            box = make<ColoredBox>(Color(0xFF102030), box);
        PositionedConfig at;
        at.left = s.left;
        at.top = 4;
        PositionedConfig right;
        right.right = 1;
        right.width = 6;
        WidgetList stack {make<SizedBox>(60.0, 40.0), s.positioned ? WidgetRef(make<Positioned>(at, box)) : box,
            make<Placed>(s.placed)};
        if (s.extra)
            stack.push_back(make<Positioned>(right, make<SizedBox>(2.0, 2.0)));
        WidgetList keyed {make<Padding>(EdgeInsets::all(1), make<SizedBox>(3.0, 3.0), keyA),
            make<Padding>(EdgeInsets::all(2), make<SizedBox>(4.0, 4.0), keyB)};
        if (s.swapped)
            std::swap(keyed[0], keyed[1]);
        stack.insert(stack.end(), keyed.begin(), keyed.end());
        return make<Row>(FlexConfig {},
            WidgetList {make<Expanded>(make<SizedBox>(10.0, 10.0), s.flex),
                make<Flexible>(make<SizedBox>(500.0, 10.0), 1, s.fit), make<Stack>(StackConfig {}, stack)});
    };
    struct Case {
        char const* name;
        Shape after;
    };
    const Case cases[] = {
        {"the same widgets anew", {}},
        {"a flex", {.flex = 3}},
        {"a fit", {.fit = FlexFit::tight}},
        {"a positioned offset", {.left = 12}},
        {"an offset a component places", {.placed = 20}},
        {"another box under the hint", {.colored = true}},
        {"the hint taken away", {.positioned = false}},
        {"a child added", {.extra = true}},
        {"keyed children swapped", {.swapped = true}},
        {"everything at once", {2, FlexFit::tight, 8, 1, true, false, true, true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetTester fresh(tree(c.after));
        WidgetTester updated(tree({}));
        updated.pumpWidget(tree(c.after));
        EXPECT_EQ(describe(updated), describe(fresh));
        // And back: the hints the change set are taken away again.
        WidgetTester original(tree({}));
        updated.pumpWidget(tree({}));
        EXPECT_EQ(describe(updated), describe(original));
    }
}

// Two leaf boxes of one size, so that the allocator makes the one where the other was just freed.
template <int Side> class RenderSquare final : public RenderBox {
protected:
    void performLayout() override { setSize(constraints().constrain({Side, Side})); }
};

template <int Side> class Square final : public LeafRenderObjectWidget {
public:
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override
    {
        return std::make_unique<RenderSquare<Side>>();
    }
};

class Alternating final : public StatefulWidget {
public:
    explicit Alternating(KeyRef key)
        : StatefulWidget(std::move(key))
    {
    }
    std::unique_ptr<StateBase> createState() const override;
};

class AlternatingState final : public State<Alternating> {
public:
    bool second = false;
    WidgetRef build(BuildContext&) override
    {
        return second ? WidgetRef(make<Square<8>>()) : WidgetRef(make<Square<5>>());
    }
};

std::unique_ptr<StateBase> Alternating::createState() const { return std::make_unique<AlternatingState>(); }

TEST(Framework, ABoxMadeAnewBelowAComponentJoinsItsParentEvenWhereTheOldOneWas)
{
    auto key = std::make_shared<GlobalKey>();
    WidgetTester tester(make<Row>(
        FlexConfig {.mainAxisSize = MainAxisSize::min}, WidgetList {make<SizedBox>(3.0, 3.0), make<Alternating>(key)}));
    auto& state = static_cast<AlternatingState&>(static_cast<StatefulElement*>(key->currentContext())->state());
    auto* row = tester.view().renderView().child();
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        state.setState([&] { state.second = !state.second; });
        tester.pump();
        RenderBox* box = key->currentRenderBox();
        ASSERT_EQ(row->children().size(), 2u);
        EXPECT_EQ(row->children()[1], box);
        EXPECT_EQ(box->parent(), row);
        double const side = state.second ? 8 : 5;
        EXPECT_EQ(box->size(), (Size {side, side}));
    }
}

class Throwing final : public StatelessWidget {
public:
    WidgetRef build(BuildContext&) const override { throw std::runtime_error("broken build"); }
};

TEST(Framework, ABuildErrorIsReportedAndTheRestOfTheTreeGoesOn)
{
    ::testing::internal::CaptureStderr();
    WidgetTester tester(make<Row>(
        FlexConfig {.mainAxisSize = MainAxisSize::min}, WidgetList {make<Throwing>(), make<SizedBox>(30.0, 20.0)}));
    std::string const err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("broken build"), std::string::npos);
    auto* row = tester.view().renderView().child();
    ASSERT_EQ(row->children().size(), 2u);
    EXPECT_EQ(row->children()[1]->size(), (Size {30, 20}));
    tester.pumpWidget(make<SizedBox>(5.0, 5.0));
    EXPECT_EQ(tester.view().renderView().child()->size(), (Size {400, 300}));
}

TEST(Framework, ListenableBuildersRebuildOnAnyOfTheirNotifiers)
{
    ValueNotifier<int> a(1);
    ValueNotifier<int> b(2);
    int builds = 0;
    WidgetTester tester(
        make<ListenableBuilder>(std::vector<ChangeNotifier*> {&a, &b}, [&](BuildContext&, WidgetRef const&) {
            ++builds;
            return make<Center>(make<SizedBox>(double(a.value()), double(b.value())));
        }));
    EXPECT_EQ(builds, 1);
    a.setValue(5);
    b.setValue(6);
    tester.pump();
    EXPECT_EQ(builds, 2) << "one rebuild per frame";
    EXPECT_EQ(tester.view().renderView().child()->child()->size(), (Size {5, 6}));

    ValueNotifier<double> single(3);
    tester.pumpWidget(make<ValueListenableBuilder<double>>(
        single, [](BuildContext&, double v, WidgetRef const&) { return make<Center>(make<SizedBox>(v, v)); }));
    single.setValue(9);
    tester.pump();
    EXPECT_EQ(tester.view().renderView().child()->child()->size(), (Size {9, 9}));
    tester.pumpWidget(make<SizedBox>(1.0, 1.0));
    EXPECT_FALSE(a.hasListeners());
    EXPECT_FALSE(single.hasListeners());
}

TEST(Framework, PostFrameCallbacksRunOnceAfterTheNextFrame)
{
    WidgetTester tester(make<SizedBox>(1.0, 1.0));
    int runs = 0;
    WidgetsBinding::instance().addPostFrameCallback([&](auto) { ++runs; });
    EXPECT_TRUE(WidgetsBinding::instance().hasScheduledFrame());
    EXPECT_EQ(runs, 0);
    tester.pump();
    tester.pump();
    EXPECT_EQ(runs, 1);
}

// An application-defined proxy box that reports its laid-out size in a microtask, once per burst of layouts.
class RenderSizeReporter final : public RenderProxyBox {
public:
    std::function<void(Size)> onSize;

protected:
    void performLayout() override
    {
        RenderProxyBox::performLayout();
        if (m_scheduled)
            return;
        m_scheduled = true;
        Size const measured = size();
        scheduleMicrotask([this, measured] {
            m_scheduled = false;
            onSize(measured);
        });
    }

private:
    bool m_scheduled = false;
};

class SizeReporter final : public SingleChildRenderObjectWidget {
public:
    SizeReporter(std::function<void(Size)> onSize, WidgetRef child)
        : SingleChildRenderObjectWidget(std::move(child))
        , onSize(std::move(onSize))
    {
    }
    std::function<void(Size)> onSize;
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override
    {
        auto box = std::make_unique<RenderSizeReporter>();
        box->onSize = onSize;
        return box;
    }
    void updateRenderObject(BuildContext&, RenderBox& box) const override
    {
        static_cast<RenderSizeReporter&>(box).onSize = onSize;
    }
};

TEST(Framework, ApplicationRenderBoxesLayOutWithTheFrameworksProtocol)
{
    std::vector<Size> reports;
    auto tree = [&](double width) {
        return make<Center>(make<SizeReporter>([&](Size s) { reports.push_back(s); }, make<SizedBox>(width, 10.0)));
    };
    WidgetTester tester(tree(20));
    tester.pumpWidget(tree(30)); // a second layout before the report runs
    ASSERT_TRUE(pumpUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, (std::vector<Size> {{20, 10}})) << "one report per burst, with the first size";
    tester.pumpWidget(tree(40));
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.back(), (Size {40, 10}));
}

} // namespace
} // namespace inkvane
