/*
 * Keeps a registry of the live components and bakes averaged normals into mesh colours. The
 * constructors and the destructor maintain the registry, and UpdateAll walks it to enable the
 * components again. Awake and OnEnable both lead to Bake, which hands the shared mesh to
 * WriteAveragedNormals and then switches the component off.
 */
#include "foundations/MergeSmoothingGroup.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/render/MeshFilter.h"

namespace {

// The engine's vector equality: squared distance below 1e-10.
bool SamePosition(const engine::Vector3& a, const engine::Vector3& b) {
  engine::Vector3 d = a - b;
  // Comparing squares saves a square root: 1e-10 stands for a distance of 1e-5.
  return glm::dot(d, d) < 1e-10f;
}

}  // namespace

MergeSmoothingGroup::MergeSmoothingGroup() { All().push_back(this); }

// A copy is a new object at its own address, so it has to register itself or UpdateAll would miss
// it.
MergeSmoothingGroup::MergeSmoothingGroup(const MergeSmoothingGroup& other) : Component(other) { All().push_back(this); }

MergeSmoothingGroup::~MergeSmoothingGroup() { std::erase(All(), this); }

std::vector<MergeSmoothingGroup*>& MergeSmoothingGroup::All() {
  static std::vector<MergeSmoothingGroup*> all;
  return all;
}

void MergeSmoothingGroup::Awake() { Bake(); }

void MergeSmoothingGroup::OnEnable() { Bake(); }

void MergeSmoothingGroup::UpdateAll() {
  // A copy: enabling one may create or destroy others.
  std::vector<MergeSmoothingGroup*> all = All();
  for (MergeSmoothingGroup* group : all) {
    // A pointer no longer in the live list belongs to a destroyed component and must not be
    // dereferenced.
    if (std::find(All().begin(), All().end(), group) != All().end()) group->SetEnabled(true);
  }
}

void MergeSmoothingGroup::Bake() {
  if (auto* filter = GetComponent<engine::MeshFilter>(); filter != nullptr && filter->sharedMesh() != nullptr) {
    if (!WriteAveragedNormals(*filter->sharedMesh())) {
      engine::Debug::LogWarning(
          engine::Format("{0}: mesh {1} has no normals to smooth", gameObject()->name(), filter->sharedMesh()->name()),
          this);
    }
  }
  SetEnabled(false);
}

bool MergeSmoothingGroup::WriteAveragedNormals(engine::RenderMesh& mesh) {
  const std::vector<engine::Vector3>& vertices = mesh.vertices();
  const std::vector<engine::Vector3>& normals = mesh.normals();
  // An empty mesh counts as done, so Bake logs no warning for it.
  if (vertices.empty()) return true;
  if (normals.size() != vertices.size()) return false;

  // Each group is its first vertex and the vertices that share its position, in vertex order.
  std::vector<int> groupOf(vertices.size());
  std::vector<int> firsts;
  std::vector<engine::Vector3> sums;
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    int group = -1;
    for (std::size_t g = 0; g < firsts.size(); ++g) {
      // Only a group's first vertex is compared, so a chain of close vertices cannot stretch a
      // group.
      if (SamePosition(vertices[firsts[g]], vertices[v])) {
        group = static_cast<int>(g);
        break;
      }
    }
    if (group < 0) {
      group = static_cast<int>(firsts.size());
      firsts.push_back(static_cast<int>(v));
      sums.emplace_back(0.f);
    }
    groupOf[v] = group;
    sums[group] += normals[v];
  }

  std::vector<engine::Color> colors(vertices.size());
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    // Normals (1,0,0) and (0,1,0) at one position sum to (1,1,0) and give both vertices about
    // (0.707, 0.707, 0).
    engine::Vector3 n = engine::math::Normalized(sums[groupOf[v]]);
    colors[v] = engine::Color{n.x, n.y, n.z, 1.f};
  }
  return mesh.SetColors(std::move(colors));
}
