// The effect's parameters: the "Mode" popup that makes an instance a Start or
// a Stop instance, and an unnamed integer slider.
#include "effect/handlers.h"
#include "effect/records.h"
#include "host/host_resources.h"

namespace timepiece {

namespace {
constexpr char MODE_NAME[] = "Mode";
constexpr char SLIDER_NAME[] = "";
constexpr A_long SLIDER_VALID_MIN = 0;
constexpr A_long SLIDER_VALID_MAX = 1'000'000;
constexpr A_long SLIDER_DRAG_MIN = 0;
constexpr A_long SLIDER_DRAG_MAX = 10;
constexpr A_long SLIDER_DEFAULT = 0;
// Given to add_param as the index, it appends the parameter.
constexpr A_long APPEND_PARAM = -1;
}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, [[maybe_unused]] PF_ParamDef* params[],
                   [[maybe_unused]] PF_EffectWorld* output) {
  PF_Err err = PF_Err_NONE;
  // The host copies what it needs during add_param, so one definition serves both.
  PF_ParamDef def{};

  ClearRecord(def);
  def.param_type = PF_Param_POPUP;
  static_cast<void>(in_data->utils->ansi.strcpy(def.name, MODE_NAME));
  def.uu.id = PARAM_MODE;
  def.flags = 0;  // the mode may change over time
  def.u.pd.num_choices = MODE_CHOICE_COUNT;
  def.u.pd.dephault = MODE_START;
  def.u.pd.value = MODE_START;
  def.u.pd.u.namesptr = MODE_CHOICES;
  err = in_data->inter.add_param(in_data->effect_ref, APPEND_PARAM, &def);
  if (err != PF_Err_NONE) {
    return err;
  }

  ClearRecord(def);
  def.param_type = PF_Param_SLIDER;
  static_cast<void>(in_data->utils->ansi.strcpy(def.name, SLIDER_NAME));
  def.uu.id = PARAM_SLIDER;
  def.flags = PF_ParamFlag_CANNOT_TIME_VARY;
  def.u.sd.valid_min = SLIDER_VALID_MIN;
  def.u.sd.valid_max = SLIDER_VALID_MAX;
  def.u.sd.slider_min = SLIDER_DRAG_MIN;
  def.u.sd.slider_max = SLIDER_DRAG_MAX;
  def.u.sd.dephault = SLIDER_DEFAULT;
  def.u.sd.value = SLIDER_DEFAULT;
  err = in_data->inter.add_param(in_data->effect_ref, APPEND_PARAM, &def);
  if (err != PF_Err_NONE) {
    return err;
  }

  out_data->num_params = PARAM_COUNT;
  return PF_Err_NONE;
}

}  // namespace timepiece
