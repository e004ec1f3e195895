// The library's application object: created when the library is loaded,
// destroyed when it is unloaded, and no part of any run.
#ifndef TOLVAN_PLUGIN_APP_H_
#define TOLVAN_PLUGIN_APP_H_

namespace tolvan {

// Base of the application object of a plug-in library.
class PluginApplication {
 public:
  PluginApplication() = default;
  PluginApplication(const PluginApplication&) = delete;
  PluginApplication& operator=(const PluginApplication&) = delete;
  virtual ~PluginApplication() = default;
};

}  // namespace tolvan

// TOLVAN's application object. It adds nothing to its base.
class CTolvanApp : public tolvan::PluginApplication {};

namespace tolvan {
// The one application object, or null before load and after unload.
CTolvanApp* TheApp();
}  // namespace tolvan

#endif  // TOLVAN_PLUGIN_APP_H_
