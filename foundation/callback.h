// Callback objects that timers, fetches and layers hold: invoke runs the action, clear makes the callback
// inert so an owner that goes away can leave a pending callback harmless.
#pragma once

#include <string>

class callback {
  public:
    virtual ~callback() = default;
    virtual void clear() = 0;
    virtual void invoke() = 0;
};

// Calls a plain function without arguments.
class function_callback : public callback {
  public:
    using function = void (*)();
    explicit function_callback(function fn) : function_(fn) {}
    void clear() override { function_ = nullptr; }
    void invoke() override {
        if (function_) function_();
    }

  private:
    function function_;
};

// Calls adapter(target, first, second); used by image receivers to hand a URL and a cache id back.
template <class Target>
class bound_callback : public callback {
  public:
    using adapter = void (*)(Target*, const std::string&, const std::string&);
    bound_callback(Target* target, adapter fn, std::string first, std::string second)
        : target_(target), adapter_(fn), first_(std::move(first)), second_(std::move(second)) {}
    void clear() override { target_ = nullptr; }
    void invoke() override {
        if (target_ && adapter_) adapter_(target_, first_, second_);
    }

  private:
    Target* target_;
    adapter adapter_;
    std::string first_;
    std::string second_;
};

// Calls a member function without arguments on an object.
template <class Object>
class member_callback : public callback {
  public:
    using member = void (Object::*)();
    member_callback(Object* object, member fn) : object_(object), member_(fn) {}
    void clear() override { object_ = nullptr; }
    void invoke() override {
        if (object_ && member_) (object_->*member_)();
    }

  private:
    Object* object_;
    member member_;
};
