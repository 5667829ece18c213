/*
 * Pins the exact JSON that the matchmaking records are written as, and how they are read back. The
 * first tests compare whole strings, so a renamed key, a changed default or a different key order
 * fails them. The later ones feed hand-written JSON to the readers and check which replies and
 * requests are accepted. The rest covers the result flags with their text form, and the helpers
 * that encode address pieces and check configuration keys. No test shares state with another, and
 * none needs a server.
 */
#include <string>

#include <gtest/gtest.h>

#include "matchmaking/MatchmakingRecords.h"
#include "platform/core/Json.h"
#include "platform/io/HttpClient.h"

namespace {

TEST(MatchmakingRecordsTest, RequestsTravelWithTheirKeysInOrder) {
  MatchmakingRequest request;
  // An untouched request carries a PlayersGroup with all 64 bits set: 18446744073709551615 is 2^64
  // - 1. A signed or narrower type on the way to the text would show here.
  EXPECT_EQ(ToJson(request), R"({"ClientName":"","ClientAvatar":"","AllowConnectionToAnyMatch":false,)"
                             R"("PlayersGroup":18446744073709551615,"SortedMatchRequest":[]})");
  request.ClientName = "Ann \"A\"";
  request.AllowConnectionToAnyMatch = true;
  request.PlayersGroup = static_cast<std::uint64_t>(MatchmakingGroups::Tutorial);
  // The second level leaves fields empty on purpose: they are still written, as "", and not
  // dropped.
  request.SortedMatchRequest = {{"LVL_CITY", "Boss", "Default", "2"}, {"LVL_SWAMP", "", "", "0"}};
  EXPECT_EQ(ToJson(request),
            R"({"ClientName":"Ann \"A\"","ClientAvatar":"","AllowConnectionToAnyMatch":true,"PlayersGroup":1,)"
            R"("SortedMatchRequest":[{"Scene":"LVL_CITY","GameMode":"Boss","Arrangement":"Default","Scenario":"2"},)"
            R"({"Scene":"LVL_SWAMP","GameMode":"","Arrangement":"","Scenario":"0"}]})");

  // 0.5 has an exact binary form, so the float can be compared as text without rounding digits.
  MatchLobbyInfo::ChangeInfoRequest change{.Progress = 0.5f, .Ready = true};
  EXPECT_EQ(ToJson(change), R"({"Progress":0.5,"Ready":true})");

  EXPECT_EQ(ToJson(MatchConnectionInfo{}),
            R"({"MatchPublicInfo":{"MatchPublicID":"","Address":{"Host":"","Port":0},"Scene":"","GameMode":"",)"
            R"("Arrangement":"","Scenario":"","LobbyInfo":{"Players":[],"State":0,"CurrentTime":0.0}},)"
            R"("ClientInfo":{"AccessKey":"","ClientID":""},"MessageResult":0,"TextMessage":""})");
  // StartPort is not set here, so the 10000 in the text is the record's own default.
  EXPECT_EQ(ToJson(HostsConfig{.Hosts = {{.MaxGameServersCount = 4, .Host = "h"}}}),
            R"({"Hosts":[{"MaxGameServersCount":4,"StartPort":10000,"Host":"h"}]})");
}

TEST(MatchmakingRecordsTest, RepliesAreReadByFieldName) {
  // The keys stand in a different order from the one ToJson writes, and "Extra" belongs to no
  // field: fields are matched by name, and an unknown key does not fail the read.
  auto lobby = engine::JsonUtility::FromJson<MatchLobbyInfo>(
      R"({"CurrentTime":12.5,"State":3,"Players":[{"Name":"Ann","PublicID":"p1","Progress":0.25,"Ready":true,)"
      R"("Avatar":"","JoinTime":1,"UpdateTime":2,"Extra":7}]})");
  ASSERT_TRUE(lobby);
  EXPECT_EQ(lobby->State, MatchLobbyInfo::Play);
  EXPECT_FLOAT_EQ(lobby->CurrentTime, 12.5f);
  ASSERT_EQ(lobby->Players.size(), 1u);
  EXPECT_EQ(lobby->Players[0].PublicID, "p1");
  EXPECT_FLOAT_EQ(lobby->Players[0].Progress, 0.25f);
  EXPECT_TRUE(lobby->Players[0].Ready);

  // A port beyond 16 bits is no reply.
  EXPECT_FALSE(engine::JsonUtility::FromJson<MatchConnectionInfo>(R"({"MatchPublicInfo":{"Address":{"Port":70000}}})"));
  // A number given as a string is not converted; one field of the wrong type fails the whole read.
  EXPECT_FALSE(engine::JsonUtility::FromJson<MatchConnectionInfo>(R"({"MessageResult":"2"})"));
}

TEST(MatchmakingRecordsTest, ResultFlagsAndTheirText) {
  struct Case {
    std::int32_t result;
    const char* text;
    bool success;
  };
  // Success depends on the Success bit alone: CretedNewMatch without it is an error, while an
  // additional bit beside it does no harm. The text lists the names in a fixed order, whatever
  // order the flags are combined in. Bits without a name follow as a number, so 1 | Success gives
  // "Success, 1", and no bits at all give "0".
  const Case cases[] = {
      {MatchConnectionInfo::Success, "Success", true},
      {MatchConnectionInfo::Success | MatchConnectionInfo::JoinedTheMatch, "Success, JoinedTheMatch", true},
      {MatchConnectionInfo::CretedNewMatch, "CretedNewMatch", false},
      {MatchConnectionInfo::TimeoutException | MatchConnectionInfo::ServerNotFound, "ServerNotFound, TimeoutException",
       false},
      {MatchConnectionInfo::ThisVersionIsNotSupported, "ThisVersionIsNotSupported", false},
      {MatchConnectionInfo::InvalidRequest | MatchConnectionInfo::RoomIsFull | MatchConnectionInfo::NotFoundMatch |
           MatchConnectionInfo::NotFoundSceneName | MatchConnectionInfo::CreateMatchError |
           MatchConnectionInfo::NotHaveAvailableScenes,
       "NotHaveAvailableScenes, CreateMatchError, NotFoundSceneName, NotFoundMatch, RoomIsFull, InvalidRequest", false},
      {0, "0", false},
      {1 | MatchConnectionInfo::Success, "Success, 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Error() stores whichever flags it is given, so the successful rows can be built through it
    // too.
    MatchConnectionInfo info = MatchConnectionInfo::Error(c.result, "t");
    EXPECT_EQ(MatchConnectionInfo::ResultText(c.result), c.text);
    EXPECT_EQ(info.IsSuccess(), c.success);
    EXPECT_EQ(info.HasError(), !c.success);
    EXPECT_EQ(info.TextMessage, "t");
  }
  CreateMatchResponce exhausted = CreateMatchResponce::Error(CreateMatchResponce::ServersLimitExhausted);
  EXPECT_TRUE(exhausted.HasError());
  EXPECT_EQ(exhausted.Address, MatchAddress{});
  EXPECT_TRUE(CreateMatchResponce{.MessageResult = CreateMatchResponce::Success | 4}.IsSuccess());
}

TEST(MatchmakingRecordsTest, ReceivingSideValidatesRequests) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The list must be present and not null, but may be empty. Each entry in it needs a Scene that
  // is a non-empty string; the other fields may be missing or null.
  const Case cases[] = {
      {R"({"SortedMatchRequest":[{"Scene":"A"}]})", true},
      {R"({"SortedMatchRequest":[{"Scene":"A","GameMode":null,"Scenario":"1"}]})", true},
      {R"({"SortedMatchRequest":[]})", true},
      {R"({"ClientName":"x"})", false},
      {R"({"SortedMatchRequest":null})", false},
      {R"({"SortedMatchRequest":[null]})", false},
      {R"({"SortedMatchRequest":[{"Scene":""}]})", false},
      {R"({"SortedMatchRequest":[{"GameMode":"Boss"}]})", false},
      {R"({"SortedMatchRequest":[{"Scene":3}]})", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = MatchmakingRequest::ReadValid(c.text);
    ASSERT_EQ(request.has_value(), c.valid);
    // The valid row with an empty list has no first entry to look at. In the other valid rows
    // GameMode is missing or null, and both must read as "".
    if (request && !request->SortedMatchRequest.empty()) {
      EXPECT_EQ(request->SortedMatchRequest[0].GameMode, "");
      EXPECT_EQ(request->SortedMatchRequest[0].Arrangement, "");
    }
  }
}

TEST(MatchmakingRecordsTest, AddressPiecesAndConfigurationKeys) {
  using engine::PercentEncode;
  EXPECT_EQ(PercentEncode("LVL_CITY-2.b~"), "LVL_CITY-2.b~");
  // Each reserved byte becomes "%" and two uppercase hex digits: a space (0x20) gives %20. The
  // percent sign is encoded as well, to %25, or decoding would be ambiguous.
  EXPECT_EQ(PercentEncode("a b&s=c/d?e#%"), "a%20b%26s%3Dc%2Fd%3Fe%23%25");
  // One character of two UTF-8 bytes gives two escapes, as the encoding works byte by byte.
  EXPECT_EQ(PercentEncode("\xC3\xA9"), "%C3%A9");
  for (const char* key : {"LVL_CITY", "Boss", "a.b-c_1", ""}) EXPECT_TRUE(IsConfigurationKey(key)) << key;
  // Dots are fine inside a key such as "a.b-c_1", but "." and ".." as whole keys are refused, as
  // are separators, spaces, colons and bytes outside ASCII. The empty key above passes.
  for (const char* key : {"../x", "..", ".", "a/b", "a b", "a:b", "a\\b", "\xC3\xA9"})
    EXPECT_FALSE(IsConfigurationKey(key)) << key;
}

}  // namespace
