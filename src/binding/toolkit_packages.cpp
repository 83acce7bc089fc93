// Package items and the skeleton loader as scripts see them.
//
//   gui.PackageItem        one item of a package: its kind, object type, id, name, size,
//                          exported flag, URL, branch variants; null owner once its package
//                          was removed
//   gui.PackageDependency  a package another one uses items of (id, name)
//   gui.PackageItemKind, gui.ObjectKind, gui.LoaderFit   enumerations
//   gui.SkeletonLoader     the loader kind for skeletons: a URL that names a skeleton (added
//                          with AddSkeleton, or an archive "PATH.qvx[#NAME]" of the built-in
//                          assets), fill and alignment, tint, a named animation
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/toolkit_support.h"
#include "binding/ui_color.h"
#include "platform/skeleton/mixer.h"
#include "platform/skeleton/skeleton.h"
#include "platform/skeleton/skeleton_loader.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/types.h"

namespace Zarvo {

ZARVO_BINDING_NAMED(gui::PackageItemKind, "gui.PackageItemKind") {
  using K = gui::PackageItemKind;
  t.Value("Image", K::Image);
  t.Value("Component", K::Component);
  t.Value("Atlas", K::Atlas);
  t.Value("Misc", K::Misc);
}

ZARVO_BINDING_NAMED(gui::ObjectKind, "gui.ObjectKind") {
  using K = gui::ObjectKind;
  t.Value("Image", K::Image);
  t.Value("MovieClip", K::MovieClip);
  t.Value("Graph", K::Graph);
  t.Value("Loader", K::Loader);
  t.Value("Group", K::Group);
  t.Value("Text", K::Text);
  t.Value("RichText", K::RichText);
  t.Value("TextInput", K::TextInput);
  t.Value("Component", K::Component);
  t.Value("List", K::List);
  t.Value("Label", K::Label);
  t.Value("Button", K::Button);
  t.Value("ComboBox", K::ComboBox);
  t.Value("ProgressBar", K::ProgressBar);
  t.Value("Slider", K::Slider);
  t.Value("ScrollBar", K::ScrollBar);
  t.Value("Tree", K::Tree);
  t.Value("ModelLoader", K::ModelLoader);
}

ZARVO_BINDING_NAMED(gui::LoaderFit, "gui.LoaderFit") {
  using F = gui::LoaderFit;
  t.Value("None", F::None);
  t.Value("Scale", F::Scale);
  t.Value("FitHeight", F::FitHeight);
  t.Value("FitWidth", F::FitWidth);
  t.Value("Stretch", F::Stretch);
  t.Value("Cover", F::Cover);
}

ZARVO_BINDING_NAMED(gui::PackageDependency, "gui.PackageDependency") {
  t.ReadOnly("id", [](gui::PackageDependency& d) { return d.id; });
  t.ReadOnly("name", [](gui::PackageDependency& d) { return d.name; });
}

ZARVO_BINDING_NAMED(gui::PackageItem, "gui.PackageItem") {
  t.ReadOnly("type", [](gui::PackageItem& i) { return i.type; });
  t.ReadOnly("objectType", [](gui::PackageItem& i) { return i.objectType; });
  t.ReadOnly("id", [](gui::PackageItem& i) { return i.id; });
  t.ReadOnly("name", [](gui::PackageItem& i) { return i.name; });
  t.ReadOnly("width", [](gui::PackageItem& i) { return i.width; });
  t.ReadOnly("height", [](gui::PackageItem& i) { return i.height; });
  t.ReadOnly("exported", [](gui::PackageItem& i) { return i.exported; });
  // "ui://" + package id + item id; "" once the package was removed.
  t.ReadOnly("url", [](gui::PackageItem& i) { return i.url(); });
  // Atlases: the image file's name.
  t.ReadOnly("file", [](gui::PackageItem& i) { return i.file; });
  t.ReadOnly("owner", [](gui::PackageItem& i) { return PackageRef::Of(i.owner); });
  // The branches it has a variant for, and the variant for one (null when it has none).
  t.ReadOnly("branchNames", [](gui::PackageItem& i) {
    std::vector<std::string> names;
    for (auto& [name, id] : i.branches) names.push_back(name);
    return names;
  });
  t.Method("GetVariant", [](gui::PackageItem& i, const std::string& branch) -> std::shared_ptr<gui::PackageItem> {
    if (!i.owner) return nullptr;
    for (auto& [name, id] : i.branches)
      if (name == branch) return i.owner->GetItem(id);
    return nullptr;
  }).Params({"branch"});
  // The item objects are made of under the current branch (gui.Package.branch): its variant,
  // or itself.
  t.Method("GetBranch", [](gui::PackageItem& i) { return i.getBranch(); });
}

ZARVO_BINDING_NAMED(skel::SkeletonLoader, "gui.SkeletonLoader") {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<skel::SkeletonLoader>(); });
  t.DisposedWhen([](skel::SkeletonLoader& l) { return l.isDisposed(); });
  t.Property("url", &skel::SkeletonLoader::url, &skel::SkeletonLoader::set_url);
  t.Property("animationName", &skel::SkeletonLoader::animationName, &skel::SkeletonLoader::set_animationName);
  t.Property("loop", &skel::SkeletonLoader::loop, &skel::SkeletonLoader::set_loop);
  t.Field("playing", &skel::SkeletonLoader::playing);
  t.Property("timeScale", &skel::SkeletonLoader::timeScale, &skel::SkeletonLoader::set_timeScale);
  // The tint of every slot.
  t.Property("color", &skel::SkeletonLoader::color, &skel::SkeletonLoader::set_color);
  t.Property("fill", &skel::SkeletonLoader::fill, &skel::SkeletonLoader::set_fill);
  // gui.HAlign / gui.VAlign numbers.
  t.Property("align", [](skel::SkeletonLoader& l) { return static_cast<int32_t>(l.align()); },
             [](skel::SkeletonLoader& l, int32_t v) { l.set_align(static_cast<gui::HAlign>(v < 0 || v > 2 ? 0 : v)); });
  t.Property("verticalAlign", [](skel::SkeletonLoader& l) { return static_cast<int32_t>(l.verticalAlign()); },
             [](skel::SkeletonLoader& l, int32_t v) {
               l.set_verticalAlign(static_cast<gui::VAlign>(v < 0 || v > 2 ? 0 : v));
             });
  t.Property("autoSize", &skel::SkeletonLoader::autoSize, &skel::SkeletonLoader::set_autoSize);
  t.Field("showErrorSign", &skel::SkeletonLoader::showErrorSign);
  t.ReadOnly("failed", &skel::SkeletonLoader::failed);
  t.ReadOnly("error", &skel::SkeletonLoader::error);
  t.ReadOnly("skeletonData", [](skel::SkeletonLoader& l) { return l.skeletonData(); });
  t.ReadOnly("Mixer", [](skel::SkeletonLoader& l) { return l.state(); });
  t.Method("Advance", [](skel::SkeletonLoader& l, float dt) { l.Advance(dt); }).Params({"deltaSeconds"});
  // Skeleton data found by a URL of that name (an SkAsset's `data`); null removes the name.
  t.StaticMethod("AddSkeleton", [](const std::string& name, std::shared_ptr<skel::Rig> data) {
    skel::SkeletonLoader::AddSkeleton(name, std::move(data));
  }).Params({"name", "skeletonData"});
  t.StaticMethod("RemoveSkeleton", [](const std::string& name) { skel::SkeletonLoader::RemoveSkeleton(name); })
      .Params({"name"});
}

}  // namespace Zarvo
