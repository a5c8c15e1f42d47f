// The fruit basket's methods on long lists, headless, and std::sort on the
// same strings beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

#include "engine/call.h"
#include "engine/script/recording_host.h"
#include "form/samples_form.h"
#include "samples/basket/basket.h"

using namespace tabulon;

namespace {

struct Basket {
    std::ostringstream out;
    RecordingHost host{out};
    std::unique_ptr<Form> form = buildSamplesForm(host);
    Object& field = *form->resolve(form->page(), "fruitBasket");
    Object& list = *field.first();
    Basket() { form->open(); }

    // The list holds `items` again, the highlight on item `highlight` (from
    // 1; 0: as setItems leaves it), outside the timing.
    void refill(benchmark::State& state, const Items& items, int highlight = 0) {
        state.PauseTiming();
        list.setItems(items);
        if (highlight) list.setSelection(highlight);
        state.ResumeTiming();
    }
};

// `run` timed on a copy of `input` made outside the timing, for each iteration.
template <class Copy, class Run>
void onFreshCopies(benchmark::State& state, const Items& input, Copy copy, Run run) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = copy(input);
        state.ResumeTiming();
        run(fresh);
    }
}

// Words of 4 to 12 letters, about one in three capitalised.
Items randomWords(int n, unsigned seed) {
    std::mt19937 rng(seed);
    Items words;
    for (int i = 0; i < n; ++i) {
        std::string w;
        const int len = 4 + static_cast<int>(rng() % 9);
        for (int k = 0; k < len; ++k) w += static_cast<char>('a' + rng() % 26);
        if (rng() % 3 == 0) w[0] = static_cast<char>(w[0] - 32);
        words.push_back(w);
    }
    return words;
}

// Sorted, then one item in a hundred swapped with its neighbour.
Items nearlySorted(int n) {
    Items words = randomWords(n, 1);
    std::sort(words.begin(), words.end(), textLess);
    std::mt19937 rng(2);
    for (int k = 0; k < n / 100; ++k) {
        const auto i = rng() % (n - 1);
        std::swap(words[i], words[i + 1]);
    }
    return words;
}

void sortList(benchmark::State& state, const Items& input, int sortingType) {
    Basket b;
    for (auto _ : state) {
        b.refill(state, input);
        b.form->invoke(b.field, "sortList", {Value::smallInt(sortingType)});
    }
    if (!std::is_sorted(b.list.items().begin(), b.list.items().end(), textLess)) state.SkipWithError("not sorted");
}

}  // namespace

static void BM_SortList1NearlySorted(benchmark::State& state) {
    sortList(state, nearlySorted(static_cast<int>(state.range(0))), 1);
}
BENCHMARK(BM_SortList1NearlySorted)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The inputs that a quicksort with a poor pivot or a two-way partition
// takes quadratic time on, and a shuffled one, by the argument's kind.
enum Order { Shuffled, Sorted, Reversed, AllEqual };

Items ordered(Order order, int n) {
    Items words = randomWords(n, 3);
    if (order == Sorted || order == Reversed) std::sort(words.begin(), words.end(), textLess);
    if (order == Reversed) std::reverse(words.begin(), words.end());
    if (order == AllEqual) words.assign(static_cast<std::size_t>(n), "Bananas");
    return words;
}

void orders(benchmark::internal::Benchmark* b) {
    b->ArgNames({"order", "n"});
    for (int order : {Shuffled, Sorted, Reversed, AllEqual}) b->Args({order, 32767});
    b->Unit(benchmark::kMillisecond);
}

// sortList(2) on the form's list: the quicksort with the copies in and out of the list.
static void BM_SortList2(benchmark::State& state) {
    sortList(state, ordered(static_cast<Order>(state.range(0)), static_cast<int>(state.range(1))), 2);
}
BENCHMARK(BM_SortList2)->Apply(orders);

// The quicksort alone on the items array, and std::sort on the same strings.
static void BM_QuickSort(benchmark::State& state) {
    onFreshCopies(
        state, ordered(static_cast<Order>(state.range(0)), static_cast<int>(state.range(1))),
        [](const Items& input) {
            auto ar = std::make_unique<basket::ItemsArray>();
            ar->items() = input;
            return ar;
        },
        [](std::unique_ptr<basket::ItemsArray>& ar) {
            basket::quickSort(*ar, 1, ar->size());
            benchmark::DoNotOptimize(ar->items().data());
        });
}
BENCHMARK(BM_QuickSort)->Apply(orders);

static void BM_StdSort(benchmark::State& state) {
    onFreshCopies(
        state, ordered(static_cast<Order>(state.range(0)), static_cast<int>(state.range(1))),
        [](const Items& input) { return input; },
        [](Items& items) {
            std::sort(items.begin(), items.end(), textLess);
            benchmark::DoNotOptimize(items.data());
        });
}
BENCHMARK(BM_StdSort)->Apply(orders);

static void BM_ContainsMissing(benchmark::State& state) {
    Basket b;
    b.list.setItems(randomWords(static_cast<int>(state.range(0)), 4));
    const Value missing("no such fruit");
    for (auto _ : state) benchmark::DoNotOptimize(b.form->invoke(b.field, "contains", {missing}));
}
BENCHMARK(BM_ContainsMissing)->Arg(32767)->Unit(benchmark::kMillisecond);

static void BM_RemoveSelectedFirst(benchmark::State& state) {
    Basket b;
    const Items input = randomWords(static_cast<int>(state.range(0)), 5);
    for (auto _ : state) {
        b.refill(state, input, 1);
        b.form->invoke(b.field, "removeSelected", {});
    }
}

// The list emptied by removeSelected, one item at a time, the highlight on
// the item `pick` names for the items left, as a user pressing Remove would.
template <class Pick>
void emptyList(benchmark::State& state, Pick pick) {
    Basket b;
    const Items input = randomWords(static_cast<int>(state.range(0)), 6);
    for (auto _ : state) {
        b.refill(state, input);
        while (b.list.itemCount() > 0) {
            b.list.setSelection(pick(b.list.itemCount()));
            b.form->invoke(b.field, "removeSelected", {});
        }
    }
}
BENCHMARK(BM_RemoveSelectedFirst)->Arg(32767)->Unit(benchmark::kMillisecond);

// From the front: Remove pressed on the top item each time.
static void BM_EmptyFromTheFront(benchmark::State& state) {
    emptyList(state, [](int) { return 1; });
}
BENCHMARK(BM_EmptyFromTheFront)->Arg(16384)->Arg(32767)->Unit(benchmark::kMillisecond);

// The same from the middle, where the shorter side still moves half the items.
static void BM_EmptyFromTheMiddle(benchmark::State& state) {
    emptyList(state, [](int left) { return (left + 1) / 2; });
}
BENCHMARK(BM_EmptyFromTheMiddle)->Arg(32767)->Unit(benchmark::kMillisecond);
