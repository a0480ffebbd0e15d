// The profile database through the layer, beside bare SQLite on one thread
// with the same file system and pragmas. --size sets the rows of the rules
// table (10,000 by default). Goals: the global rules read back within 2x
// bare SQLite's read of the same rows; an update seen by the watcher's new
// list within 2x the bare update and read; the synchronous part of
// GlobalRules.put under 1 ms.

#include "alternating_ratio.h"
#include "bench_await.h"
#include "bench_size.h"
#include "common/settings/memory_secret_store.h"
#include "database/daos.h"
#include "database/rule_lists.h"
#include "state/provider_container.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace tovrin {
namespace {

/// The rows of the rules table, from --size.
int rows = 10'000;

QList<Rule> makeRules(int n)
{
    QList<Rule> rules;
    for (int i = 0; i < n; ++i) {
        rules.append(Rule::parse(QStringLiteral("DOMAIN-SUFFIX,host%1.example.com,PROXY").arg(i), i + 1));
    }
    return rules;
}

struct LayerFixture {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    LayerFixture()
    {
        const QString file = dir.filePath(QStringLiteral("database.sqlite"));
        db = std::make_unique<Database>(
            [file]() -> QCoro::Task<QString> { co_return file; }, std::make_shared<MemorySecretStore>());
    }
    ~LayerFixture() { await(db->close()); }
    void fill(int n)
    {
        Batch batch;
        RulesDao(*db).putAllWithBatch(batch, makeRules(n), {});
        await(db->batch(std::move(batch)));
    }
};

struct BareFixture {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    BareFixture()
    {
        sqlite3_open(dir.filePath(QStringLiteral("bare.sqlite")).toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;", nullptr,
            nullptr, nullptr);
        for (const SchemaEntity &e : Database::allSchemaEntities()) {
            sqlite3_exec(db, e.createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
        }
    }
    ~BareFixture() { sqlite3_close(db); }
    void insert(int n, int offset = 0)
    {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
            "INSERT INTO rules (id, rule_action, content, rule_target, no_resolve, src, \"order\") VALUES (?, "
            "'DOMAIN_SUFFIX', ?, 'PROXY', 0, 0, ?)",
            -1, &st, nullptr);
        for (int i = 0; i < n; ++i) {
            const std::string content = "host" + std::to_string(i) + ".example.com";
            const std::string order = "a" + std::to_string(i);
            sqlite3_bind_int64(st, 1, offset + i + 1);
            sqlite3_bind_text(st, 2, content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, order.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

void BM_BareReadOneRow(benchmark::State &state)
{
    BareFixture bare;
    bare.insert(rows);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(bare.db, "SELECT * FROM rules WHERE id = ?", -1, &st, nullptr);
    std::int64_t id = 1;
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, id++ % rows + 1);
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_BareReadOneRow)->Unit(benchmark::kMicrosecond);

void BM_LayerReadOneRow(benchmark::State &state)
{
    LayerFixture layer;
    layer.fill(rows);
    std::int64_t id = 1;
    for (auto _ : state) {
        const ResultSet rs = await(
            layer.db->select(QStringLiteral("SELECT * FROM rules WHERE id = ?"), {std::int64_t(id++ % rows + 1)}));
        benchmark::DoNotOptimize(RawRule::map(Row(rs, 0)));
    }
}
BENCHMARK(BM_LayerReadOneRow)->Unit(benchmark::kMicrosecond);

void BM_BareInsert(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BareFixture bare;
        state.ResumeTiming();
        bare.insert(rows);
    }
}
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMillisecond);

void BM_LayerPutAllWithBatch(benchmark::State &state)
{
    const QList<Rule> rules = makeRules(rows);
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = std::make_unique<LayerFixture>();
        (void)await(layer->db->select(QStringLiteral("SELECT 1"), {}));
        state.ResumeTiming();
        Batch batch;
        RulesDao(*layer->db).putAllWithBatch(batch, rules, {});
        await(layer->db->batch(std::move(batch)));
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayerPutAllWithBatch)->Unit(benchmark::kMillisecond);

/// Steps a query to its end, reading every column of every row as text, as
/// a reader of the rows must; the number of rows.
int readAllRows(sqlite3_stmt *st)
{
    int count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        }
        ++count;
    }
    sqlite3_reset(st);
    return count;
}

void BM_BareReadAll(benchmark::State &state)
{
    BareFixture bare;
    bare.insert(rows);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(bare.db, "SELECT * FROM rules WHERE profile_id IS NULL ORDER BY \"order\" IS NULL, \"order\"",
        -1, &st, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readAllRows(st));
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_BareReadAll)->Unit(benchmark::kMillisecond);

void BM_LayerQueryGlobalRules(benchmark::State &state)
{
    LayerFixture layer;
    layer.fill(rows);
    const Query<Rule> query = RulesDao(*layer.db).queryGlobalRules();
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(query.get()));
    }
}
BENCHMARK(BM_LayerQueryGlobalRules)->Unit(benchmark::kMillisecond);

/// The bare case of the watched update: the same update, then the global
/// rules read again whole, as the watcher's query does.
class BareUpdateThenRead {
public:
    BareUpdateThenRead()
    {
        bare_.insert(rows);
        sqlite3_prepare_v2(bare_.db, "UPDATE rules SET content = ? WHERE id = 1", -1, &update_, nullptr);
        sqlite3_prepare_v2(bare_.db,
            "SELECT * FROM rules WHERE profile_id IS NULL ORDER BY \"order\" IS NULL, \"order\"", -1, &read_, nullptr);
    }
    ~BareUpdateThenRead()
    {
        sqlite3_finalize(update_);
        sqlite3_finalize(read_);
    }
    BareUpdateThenRead(const BareUpdateThenRead &) = delete;
    BareUpdateThenRead &operator=(const BareUpdateThenRead &) = delete;

    void run()
    {
        const std::string content = "changed" + std::to_string(n_++);
        sqlite3_bind_text(update_, 1, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(update_);
        sqlite3_reset(update_);
        benchmark::DoNotOptimize(readAllRows(read_));
    }

private:
    BareFixture bare_;
    sqlite3_stmt *update_ = nullptr;
    sqlite3_stmt *read_ = nullptr;
    int n_ = 0;
};

// Goal: "x_bare" (an update through the layer until the watcher has its new
// list, against the bare update and read run in turn) at most 2. The layer's
// part runs mostly on the database's thread, so only wall times compare. On
// one core under a load of 4-8: 1.61-1.64; 4.6-5.7 while each read grew its
// values step by step (some 2,000 page faults per update, see
// SqlConnection's select).
void BM_LayerUpdateThenWatched(benchmark::State &state)
{
    LayerFixture layer;
    layer.fill(rows);
    BareUpdateThenRead bare;
    QEventLoop loop;
    int seen = 0;
    auto subscription = RulesDao(*layer.db).queryGlobalRules().watch(
        [&](QList<Rule>) {
            ++seen;
            loop.quit();
        },
        {});
    loop.exec();
    int n = 0;
    AlternatingRatio ratio;
    for (auto _ : state) {
        ratio.work([&] {
            const int before = seen;
            SqlArgs args{QStringLiteral("changed%1").arg(n++)};
            QList<TableUpdate> updates{TableUpdate{QStringLiteral("rules"), UpdateKind::update}};
            (void)await(layer.db->execute(
                QStringLiteral("UPDATE rules SET content = ? WHERE id = 1"), std::move(args), std::move(updates)));
            while (seen == before) {
                loop.exec();
            }
        });
        ratio.reference(state, [&] { bare.run(); });
    }
    ratio.report(state, "bare", false);
}
BENCHMARK(BM_LayerUpdateThenWatched)->Unit(benchmark::kMillisecond);

/// The bare case of the watched update alone.
void BM_BareUpdateThenRead(benchmark::State &state)
{
    BareUpdateThenRead bare;
    for (auto _ : state) {
        bare.run();
    }
}
BENCHMARK(BM_BareUpdateThenRead)->Unit(benchmark::kMillisecond);

void BM_RenameRuleProvider(benchmark::State &state)
{
    LayerFixture layer;
    RestoreData data;
    QList<std::int64_t> ids;
    for (int p = 0; p < 100; ++p) {
        Profile profile = Profile::normal(QStringLiteral("p%1").arg(p));
        profile.id = 1000 + p;
        profile.type = ProfileType::custom;
        data.profiles.append(profile);
        ids.append(profile.id);
        for (int r = 0; r < 100; ++r) {
            Rule rule = r == 0 && p < 50 ? Rule::parse(QStringLiteral("RULE-SET,A,PROXY"), p * 100 + r + 1)
                                         : Rule::parse(QStringLiteral("DOMAIN,h%1,PROXY").arg(r), p * 100 + r + 1);
            rule.profileId = profile.id;
            data.rules.append(rule);
        }
    }
    await(restore(*layer.db, data));
    bool forward = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(RulesDao(*layer.db).renameRuleProvider(*layer.db, ids,
            forward ? QStringLiteral("B") : QStringLiteral("A"), forward ? QStringLiteral("A") : QStringLiteral("B"))));
        forward = !forward;
    }
}
BENCHMARK(BM_RenameRuleProvider)->Unit(benchmark::kMillisecond);

/// A version-1 file: the rule lines, each mapped globally.
void writeV1File(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
        "CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, current_group_name TEXT, "
        "url TEXT NOT NULL, last_update_date INTEGER, overwrite_type TEXT NOT NULL, script_id INTEGER, "
        "auto_update_duration_millis INTEGER NOT NULL, subscription_info TEXT, auto_update INTEGER NOT NULL, "
        "selected_map TEXT NOT NULL, unfold_set TEXT NOT NULL, \"order\" INTEGER);"
        "CREATE TABLE scripts (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, last_update_time INTEGER NOT "
        "NULL);"
        "CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE profile_rule_mapping (id TEXT NOT NULL PRIMARY KEY, profile_id INTEGER, rule_id INTEGER NOT "
        "NULL, scene TEXT, \"order\" INTEGER);"
        "BEGIN;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *rule = nullptr;
    sqlite3_stmt *mapping = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rules VALUES (?, ?)", -1, &rule, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO profile_rule_mapping VALUES (?, NULL, ?, NULL, ?)", -1, &mapping, nullptr);
    for (int i = 0; i < rows; ++i) {
        const std::string line = "DOMAIN-SUFFIX,host" + std::to_string(i) + ".example.com,PROXY";
        const std::string id = "m" + std::to_string(i);
        sqlite3_bind_int64(rule, 1, i + 1);
        sqlite3_bind_text(rule, 2, line.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(rule);
        sqlite3_reset(rule);
        sqlite3_bind_text(mapping, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(mapping, 2, i + 1);
        sqlite3_bind_int64(mapping, 3, i);
        sqlite3_step(mapping);
        sqlite3_reset(mapping);
    }
    sqlite3_finalize(rule);
    sqlite3_finalize(mapping);
    sqlite3_exec(db, "COMMIT; PRAGMA user_version = 1;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_UpgradeV1Rules(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("database.sqlite"));
        writeV1File(file);
        Database db([file]() -> QCoro::Task<QString> { co_return file; }, std::make_shared<MemorySecretStore>());
        state.ResumeTiming();
        (void)await(db.select(QStringLiteral("SELECT COUNT(*) FROM rules"), {}));
        state.PauseTiming();
        await(db.close());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpgradeV1Rules)->Unit(benchmark::kMillisecond);

// The synchronous part of a put into the live global rules: the new list,
// the equality check and the notification. The write behind it and the
// read-back after it run between iterations, untimed, and are done before
// the next put starts; since each costs a commit, the iterations are capped
// (uncapped, the library would run thousands to fill its time). Run it on two
// cores (taskset -c 4,5): the database's thread then has its own core.
// "median_us" is the median put; what the caller's thread spent per put:
// "cpu_us" of its own CPU time, "waits" (blocking switches), "preempted"
// (switches forced by the scheduler) and "faults" (page faults). On an
// 8-vCPU virtual machine under a load of 25-40 the caller never blocked and
// its CPU time was its wall time: of about 0.8 ms, copying the 10,000-rule
// list took about 0.4 ms and the equality check 0.07 ms. On one core under a
// load of 5-8 the mean put took 0.52-1.07 ms, of it 0.42-0.72 ms the
// caller's CPU, and the database's thread took the core about 0.7 times per
// put (its write is then inside the put's time); of the caller's CPU the
// copy was about half and the two equality checks (the store's and the
// listeners') about a quarter. The copy stays: the listeners are handed the
// previous list beside the new one, and a failed write puts the previous
// list back, so both must exist whole.
void BM_GlobalRulesPut(benchmark::State &state)
{
    LayerFixture layer;
    layer.fill(rows);
    ProviderContainer container({profileDatabaseProvider.overrideWithBuild(layer.db.get())});
    QEventLoop loop;
    int notified = 0;
    auto watching = container.listen(globalRulesProvider, [&](const AsyncValue<QList<Rule>> &value) {
        ++notified;
        if (value.hasValue()) {
            loop.quit();
        }
    });
    while (!container.read(globalRulesProvider).hasValue()) {
        loop.exec();
    }
    GlobalRules &rules = container.notifier(globalRulesProvider);
    const Rule original = rules.value().at(rows / 2);
    int n = 0;
    struct Usage {
        std::chrono::steady_clock::time_point wall;
        timespec cpu{};
        rusage own{};
    };
    const auto now = [] {
        Usage usage{std::chrono::steady_clock::now(), {}, {}};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &usage.cpu);
        getrusage(RUSAGE_THREAD, &usage.own);
        return usage;
    };
    const auto cpuUs
        = [](const timespec &t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3; };
    std::vector<double> wallUs;
    double cpu = 0;
    double faults = 0;
    double waits = 0;
    double preempted = 0;
    for (auto _ : state) {
        Rule changed = original;
        changed.content = QStringLiteral("changed%1.example.com").arg(n++);
        const Usage before = now();
        rules.put(changed);
        const Usage after = now();
        state.PauseTiming();
        wallUs.push_back(std::chrono::duration<double, std::micro>(after.wall - before.wall).count());
        cpu += cpuUs(after.cpu) - cpuUs(before.cpu);
        faults += static_cast<double>(after.own.ru_minflt - before.own.ru_minflt);
        waits += static_cast<double>(after.own.ru_nvcsw - before.own.ru_nvcsw);
        preempted += static_cast<double>(after.own.ru_nivcsw - before.own.ru_nivcsw);
        // The write, then the read-back it started: each query waits behind
        // what was queued before it.
        await(layer.db->select(QStringLiteral("SELECT 1"), {}));
        QCoreApplication::processEvents();
        await(layer.db->select(QStringLiteral("SELECT 1"), {}));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(notified);
    const auto perPut = [&state](double total) { return total / static_cast<double>(state.iterations()); };
    std::sort(wallUs.begin(), wallUs.end());
    state.counters["median_us"] = wallUs.empty() ? 0 : wallUs[wallUs.size() / 2];
    state.counters["cpu_us"] = perPut(cpu);
    state.counters["faults"] = perPut(faults);
    state.counters["waits"] = perPut(waits);
    state.counters["preempted"] = perPut(preempted);
}
BENCHMARK(BM_GlobalRulesPut)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tovrin

int main(int argc, char **argv)
{
    tovrin::rows = static_cast<int>(bench::takeSizes(argc, argv, {10'000}).front());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
