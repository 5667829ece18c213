// A networked component keeps a plain pointer to the identity that collected it: the pointer must
// follow the identity through a clone, a client's copy made from a spawn message, and the
// identity going before the component does.

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using nettest::NetTest;
using nettest::Peer;
using nettest::TestCrate;

class IdentityLinkTest : public NetTest {};

TEST_F(IdentityLinkTest, EachCopyAnswersWithItsOwnIdentity) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  TestCrate* first = SpawnCrate(server, 1);
  TestCrate* second = SpawnCrate(server, 2);
  Settle();
  for (TestCrate* crate : {first, second}) {
    EXPECT_EQ(crate->netIdentity(), crate->gameObject()->GetComponent<engine::NetworkIdentity>());
    engine::NetworkIdentity* copy = client.Find(crate->netId());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->gameObject()->GetComponent<TestCrate>()->netIdentity(), copy);
  }
  EXPECT_EQ(crateTemplate->GetComponent<TestCrate>()->netIdentity(),
            crateTemplate->GetComponent<engine::NetworkIdentity>());
}

// The identity destroyed on its own: the component finds none, and a change of it sends nothing
// and touches nothing that is gone.
TEST_F(IdentityLinkTest, AComponentOutlivingItsIdentityFindsNone) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  TestCrate* crate = SpawnCrate(server, 1);
  Settle();
  const std::uint32_t netId = crate->netId();
  engine::DestroyImmediate(crate->gameObject()->GetComponent<engine::NetworkIdentity>());
  EXPECT_EQ(crate->netIdentity(), nullptr);
  crate->SetCount(9);
  EXPECT_FALSE(crate->isServer());
  Settle();
  EXPECT_EQ(client.Find(netId), nullptr);
}

}  // namespace
