#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/value_notifier.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/render_object_widget.hpp"
#include "engine/widgets/test/widget_tester.hpp"

#include <map>
#include <sstream>
#include <string>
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
    bool updateShouldNotify(const InheritedWidget& old) const override
    {
        return static_cast<const Width&>(old).value != value;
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
    void didUpdateWidget(const Widget&) override { journal().push_back(widget().name + " update"); }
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

ProbeState& stateOf(const std::shared_ptr<GlobalKey>& key)
{
    return static_cast<ProbeState&>(static_cast<StatefulElement*>(key->currentContext())->state());
}

TEST(Framework, StateLifecycleRunsInOrderAndSetStateRebuildsInTheNextFrame)
{
    journal().clear();
    auto key = std::make_shared<GlobalKey>();
    WidgetTester tester(make<Center>(make<Probe>("a", false, key)));
    EXPECT_EQ(journal(), (std::vector<std::string> { "a init", "a deps", "a build" }));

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
        return make<Width>(width, make<Column>(WidgetList { make<Probe>("dep", true), make<Probe>("free") }));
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
    EXPECT_EQ(column->children()[0]->size(), (Size { 30, 10 }));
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
            FlexConfig { .mainAxisSize = MainAxisSize::min, .crossAxisAlignment = CrossAxisAlignment::start },
            swapped ? WidgetList { b, a } : WidgetList { a, b });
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
    EXPECT_EQ(g1->currentRenderBox()->localToGlobal({}), (Offset { 0, 10 }));
    EXPECT_EQ(g2->currentRenderBox()->localToGlobal({ 1, 1 }), (Offset { 1, 1 }));
}

// Each state found below `root`, in order, by the name its widget had when the state was made.
void collectBirths(Element& root, std::vector<std::string>& births);

// A list of children given as words: "a" is a probe named a, "Ka" the same with a key of its own (the same key in
// every list), "[a]" a probe under a padding (another type at that place), "_" no widget.
TEST(Framework, ChildListsKeepElementsByKeyAndByPlaceAndTypeOtherwise)
{
    struct Case {
        const char* before;
        const char* after;
        std::vector<std::string> births; // of the states after the change, in order
        std::vector<std::string> lifecycle; // the states made and disposed by the change, in order
    };
    const Case cases[] = {
        { "a b", "a b", { "a", "b" }, {} },
        { "a b", "b a", { "a", "b" }, {} }, // unkeyed: by place
        { "Ka Kb", "Kb Ka", { "b", "a" }, {} },
        { "Ka b", "b Ka", { "b", "a" }, {} },
        { "a b", "a b c", { "a", "b", "c" }, { "c init" } },
        { "a b c", "a c", { "a", "b" }, { "c dispose" } },
        { "a b", "a _ b", { "a", "b" }, {} },
        // The unkeyed widgets after one of another type find no element: they and the rest are made anew.
        { "a [b] c", "a b c", { "a", "b", "c" }, { "b init", "c init", "b dispose", "c dispose" } },
        { "Ka", "K[a]", { "a" }, { "a dispose", "a init" } },
        { "a Kb", "a Kc", { "a", "c" }, { "c init", "b dispose" } },
    };
    std::map<char, KeyRef> keys;
    auto list = [&](const std::string& words) {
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
        return make<Column>(FlexConfig { .mainAxisSize = MainAxisSize::min }, std::move(widgets));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        WidgetTester tester(list(c.before));
        journal().clear();
        tester.pumpWidget(list(c.after));
        std::vector<std::string> lifecycle;
        for (const std::string& line : journal()) {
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
        return make<Stack>(StackConfig {},
            WidgetList { make<SizedBox>(100.0, 100.0), make<Positioned>(at, make<Swapping>(key)) });
    };
    WidgetTester tester(tree(5));
    auto offset = [&] { return key->currentRenderBox()->localToGlobal({}); };
    EXPECT_EQ(offset(), (Offset { 5, 3 }));
    tester.pumpWidget(tree(9));
    EXPECT_EQ(offset(), (Offset { 9, 3 }));
    // The state's own rebuild makes a new box: the stack takes it in the old one's place, with the same hints.
    auto& state = static_cast<SwappingState&>(static_cast<StatefulElement*>(key->currentContext())->state());
    state.setState([&] { state.colored = true; });
    tester.pump();
    auto* stack = tester.view().renderView().child();
    ASSERT_EQ(stack->children().size(), 2u);
    EXPECT_EQ(stack->children()[1], key->currentRenderBox());
    EXPECT_EQ(offset(), (Offset { 9, 3 }));
    EXPECT_EQ(key->currentRenderBox()->size(), (Size { 6, 6 }));
}

class Throwing final : public StatelessWidget {
public:
    WidgetRef build(BuildContext&) const override { throw std::runtime_error("broken build"); }
};

TEST(Framework, ABuildErrorIsReportedAndTheRestOfTheTreeGoesOn)
{
    ::testing::internal::CaptureStderr();
    WidgetTester tester(make<Row>(
        FlexConfig { .mainAxisSize = MainAxisSize::min }, WidgetList { make<Throwing>(), make<SizedBox>(30.0, 20.0) }));
    std::string const err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("broken build"), std::string::npos);
    auto* row = tester.view().renderView().child();
    ASSERT_EQ(row->children().size(), 2u);
    EXPECT_EQ(row->children()[1]->size(), (Size { 30, 20 }));
    tester.pumpWidget(make<SizedBox>(5.0, 5.0));
    EXPECT_EQ(tester.view().renderView().child()->size(), (Size { 400, 300 }));
}

TEST(Framework, ListenableBuildersRebuildOnAnyOfTheirNotifiers)
{
    ValueNotifier<int> a(1);
    ValueNotifier<int> b(2);
    int builds = 0;
    WidgetTester tester(
        make<ListenableBuilder>(std::vector<ChangeNotifier*> { &a, &b }, [&](BuildContext&, const WidgetRef&) {
            ++builds;
            return make<Center>(make<SizedBox>(double(a.value()), double(b.value())));
        }));
    EXPECT_EQ(builds, 1);
    a.setValue(5);
    b.setValue(6);
    tester.pump();
    EXPECT_EQ(builds, 2) << "one rebuild per frame";
    EXPECT_EQ(tester.view().renderView().child()->child()->size(), (Size { 5, 6 }));

    ValueNotifier<double> single(3);
    tester.pumpWidget(make<ValueListenableBuilder<double>>(
        single, [](BuildContext&, double v, const WidgetRef&) { return make<Center>(make<SizedBox>(v, v)); }));
    single.setValue(9);
    tester.pump();
    EXPECT_EQ(tester.view().renderView().child()->child()->size(), (Size { 9, 9 }));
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
    EXPECT_EQ(reports, (std::vector<Size> { { 20, 10 } })) << "one report per burst, with the first size";
    tester.pumpWidget(tree(40));
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.back(), (Size { 40, 10 }));
}

} // namespace
} // namespace inkvane
