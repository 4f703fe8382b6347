// Clients of a chain at once on one PostgreSQL database, what that database refuses
// whoever writes to it, and a save cut off mid-way on either engine.
#include "ServerTestSupport.h"

#include "host/core/DateUtils.h"
#include "server/Postgres.h"

#include <barrier>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::server;
using namespace orv::server::test;

namespace {

const std::int32_t Jan1 = DayNumber(2030, 1, 1), Jan31 = DayNumber(2030, 1, 31);

std::string Dates(std::int32_t From, std::int32_t To) {
    return FormatDisplayDate(From) + " 至 " + FormatDisplayDate(To);
}

// What only a server database shared by many clients shows.
class ChainTest : public ServerTest {
protected:
    // How a refusal names consignment rows of shop S006 and class P0006.
    std::string ShopAndClass() {
        return "门店 S006 " + Text("SELECT unit_name FROM units WHERE unit_num = 'S006'") +
               "、商品品种 P0006 " +
               Text("SELECT prod_name FROM product_classes WHERE prod_cls_num = 'P0006'");
    }
    std::int64_t Rows(std::int32_t From, std::int32_t To) {
        return Count(
            "SELECT count(*) FROM cms_rs WHERE shop_id = 106 AND prod_cls_id = 106 AND from_date = " +
            std::to_string(From) + " AND to_date = " + std::to_string(To));
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, ChainTest, ::testing::Values(TStoreEngine::sePostgres), EngineName);

// Eight clients, each on its own connection, read the same rows, then at the same moment
// change the same shift's amount and add ranges that all share some days. Every round
// exactly one of each kind of save wins; every other client is told, in the words a
// single client gets, and nothing of its delta is kept.
TEST_P(ChainTest, EightClientsSavingAtOnceLoseNoUpdateAndStoreNoOverlap) {
    constexpr int Clients = 8, Rounds = 5;
    struct TOutcome {
        bool Ok = false;
        std::string Error;
    };
    struct TRound {
        TOutcome Shift[Clients], Range[Clients];
        std::int64_t StoredAmount = 0;
    };
    auto Amount = [](int Round, int Client) { return 1000 + Round * 10 + Client; };
    auto Range = [](int Round, int Client) {
        const std::int32_t From = Jan1 + 40 * Round + Client;
        return std::pair{From, From + 10}; // every client's range holds the round's days 7 to 10
    };

    std::vector<std::unique_ptr<TQuillonServer>> Servers;
    std::vector<std::string> Sessions;
    for (int C = 0; C < Clients; ++C) {
        TServerOptions O = Options();
        O.BusyTimeoutMs = 20000;
        Servers.push_back(std::make_unique<TQuillonServer>(O));
        Sessions.push_back(Servers.back()->Login("admin"));
    }
    std::vector<TRound> Log(Rounds);
    std::barrier Together(Clients);
    std::vector<std::thread> Threads;
    for (int C = 0; C < Clients; ++C)
        Threads.emplace_back([&, C] {
            TWindowClient<ICmsShf> ShfClient(*Servers[C], "TCmsShfBean", Sessions[C], "SHF_ID");
            TWindowClient<ICmsRs> RsClient(*Servers[C], "TCmsRsBean", Sessions[C], RsKey);
            for (int R = 0; R < Rounds; ++R) {
                TOrvClientDataSet Shf(nullptr), Rs(nullptr);
                const bool Loaded =
                    ShfClient.Load(Shf) && RsClient.Load(Rs) && Shf.Locate("SHF_ID", Variant(1));
                if (Loaded) {
                    Shf.Edit();
                    Shf.FieldByName("CMS_VAL")->SetAsString(std::to_string(Amount(R, C)));
                    Shf.Post();
                    const auto [From, To] = Range(R, C);
                    AppendRs(Rs, 106, "S006", 106, "P0006", From, To, "0.05");
                }
                Together.arrive_and_wait(); // everyone holds the same rows
                if (Loaded) {
                    TSaveResult S = ShfClient.Save(Shf);
                    Log[R].Shift[C] = {S.Ok, S.Error};
                    TSaveResult T = RsClient.Save(Rs);
                    Log[R].Range[C] = {T.Ok, T.Error};
                } else {
                    Log[R].Shift[C].Error = Log[R].Range[C].Error = "could not load";
                }
                Together.arrive_and_wait(); // the round is over
                if (C == 0)
                    Log[R].StoredAmount = Servers[0]->Database().QueryInt64(
                        "SELECT cms_val FROM cms_shf WHERE unit_id = 0 AND shf_id = 1");
                Together.arrive_and_wait();
            }
        });
    for (std::thread& T : Threads)
        T.join();

    const std::string Names = ShopAndClass();
    for (int R = 0; R < Rounds; ++R) {
        int ShiftWinner = -1, RangeWinner = -1;
        for (int C = 0; C < Clients; ++C) {
            if (Log[R].Shift[C].Ok) {
                EXPECT_EQ(ShiftWinner, -1) << "round " << R << ": two saves of one read row both won";
                ShiftWinner = C;
            }
            if (Log[R].Range[C].Ok) {
                EXPECT_EQ(RangeWinner, -1) << "round " << R << ": two overlapping ranges both stored";
                RangeWinner = C;
            }
        }
        ASSERT_GE(ShiftWinner, 0) << "round " << R;
        ASSERT_GE(RangeWinner, 0) << "round " << R;
        EXPECT_EQ(Log[R].StoredAmount, Amount(R, ShiftWinner) * 100) << "round " << R;
        const auto [WinFrom, WinTo] = Range(R, RangeWinner);
        for (int C = 0; C < Clients; ++C) {
            if (C != ShiftWinner) {
                EXPECT_EQ(Log[R].Shift[C].Error,
                          "班次 早班：该行已被其他用户修改或删除，请重新读取数据后再保存。")
                    << "round " << R << " client " << C;
            }
            if (C == RangeWinner) continue;
            const auto [From, To] = Range(R, C);
            EXPECT_EQ(Log[R].Range[C].Error, Names + "、" + Dates(From, To) + "：与已有的 " +
                                                 Dates(WinFrom, WinTo) + " 的设置日期重叠。")
                << "round " << R << " client " << C;
            EXPECT_EQ(Rows(From, To), 0) << "round " << R << " client " << C;
        }
        EXPECT_EQ(Rows(WinFrom, WinTo), 1) << "round " << R;
    }
    EXPECT_EQ(
        Count("SELECT count(*) FROM cms_rs a JOIN cms_rs b ON a.unit_id = b.unit_id AND a.shop_id = "
              "b.shop_id AND a.prod_cls_id = b.prod_cls_id AND (a.from_date, a.to_date) < (b.from_date, "
              "b.to_date) AND a.from_date <= b.to_date AND b.from_date <= a.to_date"),
        0);
}

// Another client commits a range after this save checked the stored ones but before its
// own range went in: the database refuses the write, and the save, run again, answers
// exactly as if that range had been there all along, keeping nothing of its delta.
TEST_P(ChainTest, RangeCommittedBetweenChecksAndWriteGetsTheSingleClientMessage) {
    TServerOptions O = Options();
    O.BusyTimeoutMs = 20000; // waits for the other client's commit
    TQuillonServer Patient(O);
    TWindowClient<ICmsRs> Client(Patient, "TCmsRsBean", Patient.Login("admin"), RsKey);
    TOrvClientDataSet Rows(nullptr);
    ASSERT_TRUE(Client.Load(Rows));
    AppendRs(Rows, 107, "S007", 107, "P0007", Jan1, Jan31, "0.1"); // fine on its own
    AppendRs(Rows, 106, "S006", 106, "P0006", Jan1 + 10, Jan31 + 10, "0.1");
    const std::int64_t Before = Count("SELECT count(*) FROM cms_rs");

    std::unique_ptr<TStore> Other = OpenStore(DbPath(), TOpenMode::omReadWrite, 20000);
    TTransaction Tx(*Other);
    TStatementLease Insert = Other->Prepare("INSERT INTO cms_rs VALUES (0, 106, 106, ?1, ?2, 500)");
    Insert->Bind(1, Jan1).Bind(2, Jan31);
    Insert->Execute();
    std::future<TSaveResult> Saved = std::async(std::launch::async, [&] { return Client.Save(Rows); });
    // The save has checked, found nothing committed, and now waits on the other insert.
    ASSERT_EQ(Saved.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    Tx.Commit();
    TSaveResult R = Saved.get();

    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Error, ShopAndClass() + "、" + Dates(Jan1 + 10, Jan31 + 10) + "：与已有的 " +
                           Dates(Jan1, Jan31) + " 的设置日期重叠。");
    EXPECT_EQ(Count("SELECT count(*) FROM cms_rs"), Before + 1); // the other client's row only
}

// Whatever a program connected to the database sends, bypassing the business objects,
// the database keeps the consignment rules; and text is always a value, never SQL.
TEST_P(ChainTest, DatabaseRefusesRowsBreakingTheRulesFromAnyClient) {
    TStore& Db = Server->Database();
    auto FaultOf = [&Db](std::int64_t Shop, std::int32_t From, std::int32_t To, std::int64_t Rate) {
        try {
            TStatementLease Insert = Db.Prepare("INSERT INTO cms_rs VALUES (0, ?1, 106, ?2, ?3, ?4)");
            Insert->Bind(1, Shop).Bind(2, From).Bind(3, To).Bind(4, Rate);
            Insert->Execute();
        } catch (const EStoreError& E) {
            return E.Fault();
        }
        return TStoreFault::sfOther;
    };
    const std::int64_t Before = Count("SELECT count(*) FROM cms_rs");
    ASSERT_EQ(FaultOf(106, Jan1, Jan31, 100), TStoreFault::sfOther); // stored
    EXPECT_EQ(FaultOf(106, Jan31, Jan31 + 5, 100), TStoreFault::sfOverlap);
    EXPECT_EQ(FaultOf(106, Jan1 - 5, Jan31 + 5, 100), TStoreFault::sfOverlap);
    EXPECT_EQ(FaultOf(106, Jan1, Jan31, 200), TStoreFault::sfUnique);
    EXPECT_EQ(FaultOf(106, Jan31 + 10, Jan31 + 1, 100), TStoreFault::sfConstraint); // ends before it starts
    EXPECT_EQ(FaultOf(106, Jan31 + 1, Jan31 + 9, 10001), TStoreFault::sfConstraint);
    EXPECT_EQ(FaultOf(106, Jan31 + 1, Jan31 + 9, -1), TStoreFault::sfConstraint);
    EXPECT_EQ(FaultOf(4242, Jan31 + 1, Jan31 + 9, 100), TStoreFault::sfConstraint); // no such shop
    EXPECT_EQ(Count("SELECT count(*) FROM cms_rs"), Before + 1);

    const std::int64_t Users = Count("SELECT count(*) FROM users");
    EXPECT_THROW(Server->Login("admin' OR '1'='1"), EAccessDenied);
    EXPECT_THROW(Server->Login("x'; DROP TABLE users; --"), EAccessDenied);
    EXPECT_EQ(Count("SELECT count(*) FROM users"), Users);
    // A password in the URI never reaches a message.
    EXPECT_EQ(PgDisplayName("postgresql://clerk:s3cret@db.example/chain?password=s3cret&sslmode=require"),
              "postgresql://clerk@db.example/chain?sslmode=require");
}

// A batch of inserts goes in whole, or names the first set the database refuses, and
// then nothing of it stays: whether a set meets a stored row, an earlier set of the same
// batch, a rule or a reference. Ranges are kept apart per unit: another unit may hold the
// same shop, class and days.
TEST_P(ChainTest, BatchOfInsertsIsWholeOrNamesTheSetRefused) {
    TStore& Db = Server->Database();
    const std::int64_t Region = Count("SELECT min(unit_id) FROM units WHERE unit_type = 'R'");
    auto Row = [](std::int64_t Unit, std::int64_t Shop, std::int32_t From, std::int32_t To,
                  std::int64_t Rate = 100) {
        return TParams{Unit, Shop, std::int64_t{106}, std::int64_t{From}, std::int64_t{To}, Rate};
    };
    const std::string Insert = "INSERT INTO cms_rs (unit_id, shop_id, prod_cls_id, from_date, to_date, "
                               "cms_rate) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
    {
        TTransaction Tx(Db);
        TStatementLease Stmt = Db.Prepare(Insert);
        EXPECT_EQ(Stmt->ExecuteMany({Row(0, 106, Jan1, Jan31), Row(Region, 106, Jan1, Jan31),
                                     Row(0, 106, Jan31 + 1, Jan31 + 9)}),
                  (std::vector<std::int64_t>{1, 1, 1}));
        Tx.Commit();
    }
    const std::int64_t Before = Count("SELECT count(*) FROM cms_rs");
    auto Refusal = [&](const TParams& Bad) {
        TTransaction Tx(Db);
        TStatementLease Stmt = Db.Prepare(Insert);
        try {
            Stmt->ExecuteMany({Row(0, 106, Jan1 + 100, Jan1 + 110), Row(0, 106, Jan1 + 120, Jan1 + 130), Bad,
                               Row(0, 106, Jan1 + 200, Jan1 + 210)});
        } catch (const EStoreError& E) {
            return std::pair(E.SetIndex, E.Fault());
        }
        return std::pair(std::ptrdiff_t{-1}, TStoreFault::sfOther);
    };
    using P = std::pair<std::ptrdiff_t, TStoreFault>;
    EXPECT_EQ(Refusal(Row(0, 106, Jan31 + 5, Jan31 + 20)), P(2, TStoreFault::sfOverlap));  // a stored row
    EXPECT_EQ(Refusal(Row(0, 106, Jan1 + 125, Jan1 + 140)), P(2, TStoreFault::sfOverlap)); // an earlier set
    EXPECT_EQ(Refusal(Row(0, 106, Jan1, Jan31)), P(2, TStoreFault::sfUnique));
    EXPECT_EQ(Refusal(Row(0, 106, Jan1 + 150, Jan1 + 160, 10001)), P(2, TStoreFault::sfConstraint));
    EXPECT_EQ(Refusal(Row(0, 4242, Jan1 + 150, Jan1 + 160)), P(2, TStoreFault::sfConstraint)); // no such shop
    EXPECT_EQ(Count("SELECT count(*) FROM cms_rs"), Before);

    // A batch that may skip rows tells which it skipped.
    TTransaction Tx(Db);
    TStatementLease Skipping = Db.Prepare(Insert + " ON CONFLICT DO NOTHING");
    EXPECT_EQ(Skipping->ExecuteMany({Row(0, 106, Jan1, Jan31), Row(0, 106, Jan1 + 100, Jan1 + 110)}),
              (std::vector<std::int64_t>{0, 1}));
    Tx.Commit();
    EXPECT_EQ(Count("SELECT count(*) FROM cms_rs"), Before + 1);
}

// A save whose process is killed at some moment while it runs is kept whole or not at
// all, and the database still serves the next save.
class CutOffSaveTest : public ServerTest {};
INSTANTIATE_TEST_SUITE_P(Engines, CutOffSaveTest, AllEngines(), EngineName);

TEST_P(CutOffSaveTest, KilledMidSaveLeavesAllOrNothing) {
    constexpr int NewRows = 4000;
    auto Client = Rs(Admin);
    TOrvClientDataSet Rows(nullptr);
    ASSERT_TRUE(Client.Load(Rows));
    for (int I = 0; I < NewRows; ++I)
        AppendRs(Rows, 106, "S006", 106, "P0006", Jan1 + 2 * I, Jan1 + 2 * I, "0.1");
    const std::string Delta = OrvPack(Rows.GetXMLDelta(), {TOrvPackOption::poCompress});
    const std::int64_t Before = Count("SELECT count(*) FROM cms_rs");

    int Cut = 0;
    for (int DelayMs : {2, 10, 25, 50, 100, 200}) {
        int Ready[2];
        ASSERT_EQ(pipe(Ready), 0);
        const pid_t Child = fork();
        if (Child == 0) {
            // Its own connection, as another desktop host has.
            close(Ready[0]);
            TQuillonServer Own(Options());
            auto Bean = Supports<ICmsRs>(Own.CreateObject("TCmsRsBean"));
            const std::string Session = Own.Login("admin");
            std::string Result, Error;
            if (write(Ready[1], "s", 1) != 1) _exit(2);
            const bool Ok = Bean->SaveDelta(Session, Sys_GlobalUnitID, Delta, Result, Error);
            pause(); // stays until killed, whatever the save did
            _exit(Ok ? 0 : 1);
        }
        close(Ready[1]);
        char Byte;
        ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
        close(Ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);

        // A server database ends the dead client's transaction when it notices the
        // connection gone; the count settles then.
        std::int64_t After = Count("SELECT count(*) FROM cms_rs");
        for (int Wait = 0; Wait < 50 && After != Before && After != Before + NewRows; ++Wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            After = Count("SELECT count(*) FROM cms_rs");
        }
        ASSERT_TRUE(After == Before || After == Before + NewRows) << "after " << DelayMs << " ms: " << After;
        if (After == Before) ++Cut;
        Server->Database().Exec("DELETE FROM cms_rs WHERE shop_id = 106 AND prod_cls_id = 106");
        ASSERT_EQ(Count("SELECT count(*) FROM cms_rs"), Before);
    }
    EXPECT_GT(Cut, 0) << "no kill landed before the commit";
    // The next save goes through whole.
    TSaveResult R = Client.Save(Rows);
    ASSERT_TRUE(R.Ok) << R.Error;
    EXPECT_EQ(Count("SELECT count(*) FROM cms_rs"), Before + NewRows);
}

} // namespace
