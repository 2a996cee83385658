#pragma once

#include <expected>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// The monadic operations of std::expected in pipe form, `result | and_then(f)` for `result.and_then(f)`,
// since the standard library at hand lacks them: forwarding an error is written once, here.
namespace orvelle::platform {
namespace detail {

template <class F>
struct AndThen {
  F f;
};
template <class F>
struct Transform {
  F f;
};
template <class F>
struct TransformError {
  F f;
};

template <class X>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};
template <class X>
concept Expected = IsExpected<std::remove_cvref_t<X>>::value;

// `f` applied to the value of `x` (to nothing when it holds none).
template <class X, class F>
decltype(auto) apply_to_value(X&& x, F& f) {
  if constexpr (std::is_void_v<typename std::remove_cvref_t<X>::value_type>) {
    return std::invoke(f);
  } else {
    return std::invoke(f, *std::forward<X>(x));
  }
}

// `f` returns an expected with the same error type.
template <Expected X, class F>
auto operator|(X&& x, AndThen<F> op) {
  using Result = std::remove_cvref_t<decltype(apply_to_value(std::forward<X>(x), op.f))>;
  if (!x) return Result{std::unexpect, std::forward<X>(x).error()};
  return apply_to_value(std::forward<X>(x), op.f);
}

template <Expected X, class F>
auto operator|(X&& x, Transform<F> op) {
  using Value = std::remove_cv_t<decltype(apply_to_value(std::forward<X>(x), op.f))>;
  using Result = std::expected<Value, typename std::remove_cvref_t<X>::error_type>;
  if (!x) return Result{std::unexpect, std::forward<X>(x).error()};
  if constexpr (std::is_void_v<Value>) {
    apply_to_value(std::forward<X>(x), op.f);
    return Result{};
  } else {
    return Result{std::in_place, apply_to_value(std::forward<X>(x), op.f)};
  }
}

template <Expected X, class F>
auto operator|(X&& x, TransformError<F> op) {
  using Value = typename std::remove_cvref_t<X>::value_type;
  using Error = std::remove_cv_t<std::invoke_result_t<F&, decltype(std::forward<X>(x).error())>>;
  using Result = std::expected<Value, Error>;
  if (!x) return Result{std::unexpect, std::invoke(op.f, std::forward<X>(x).error())};
  if constexpr (std::is_void_v<Value>) {
    return Result{};
  } else {
    return Result{std::in_place, *std::forward<X>(x)};
  }
}

}  // namespace detail

template <class F>
detail::AndThen<std::decay_t<F>> and_then(F&& f) {
  return {std::forward<F>(f)};
}
template <class F>
detail::Transform<std::decay_t<F>> transform(F&& f) {
  return {std::forward<F>(f)};
}
template <class F>
detail::TransformError<std::decay_t<F>> transform_error(F&& f) {
  return {std::forward<F>(f)};
}

// Every value that `reads` hold, or the first of their errors. The reads are made in no set order, so only
// reads without side effects go together here.
template <class E, class... T>
std::expected<std::tuple<T...>, E> all(std::expected<T, E>... reads) {
  const E* error = nullptr;
  ((error = error ? error : reads ? nullptr : &reads.error()), ...);
  if (error) return std::unexpected(*error);
  return std::tuple<T...>{std::move(*reads)...};
}

// `f` called with the values of the tuple that `all` gave, for `and_then` and `transform`.
template <class F>
auto spread(F f) {
  return [f = std::move(f)](auto&& values) { return std::apply(f, std::forward<decltype(values)>(values)); };
}

}  // namespace orvelle::platform
