// Lua registration of JointDef and the joint definitions.
#include "trevik/b2/Checks.h"
#include "trevik/b2/Joint.h"
#include "trevik/b2/wrap.h"

namespace {

const char kRevoluteTag[] = "[b2RevoluteJointDef ";

}  // namespace

void register_b2_joints(bind::Module& b2) {
  b2.Class<b2JointDef>("JointDef");

  b2.Class<b2RevoluteJointDef, b2JointDef>("RevoluteJointDef")
      .Constructor<>()
      .Method("Initialize",
              [](b2RevoluteJointDef& def, BodyWrapper& a, BodyWrapper& b, const b2Vec2& anchor) {
                RevoluteJointDefInitialize(&def, &a, &b, anchor);
              })
      .ToString(&b2check::Tagged<kRevoluteTag, b2RevoluteJointDef>);
}
