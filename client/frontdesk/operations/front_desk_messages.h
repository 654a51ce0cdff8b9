#pragma once
// How the front-desk operations speak to the user: through the context's Messages object, or the
// data module's when the caller gave none (headless tools), so an operation never shows a box
// past the service that tests script.
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/frontdesk/operations/front_desk_context.h"

namespace zq::client {

inline Messages &messagesOf(const FrontDeskContext &context)
{
    return context.messages ? *context.messages : context.data->messages();
}

// A box with the text alone, no icon and no caption of its own: the front desk's plain notices
// ("请选择餐桌！").
inline void notify(const FrontDeskContext &context, const QString &text)
{
    MessageRequest request;
    request.text = text;
    request.buttons = MessageButton::Ok;
    request.defaultButton = MessageButton::Ok;
    messagesOf(context).show(request);
}

// A write the server could not run: nothing of it was written.
inline QString writeFailedMessage(const QString &reason) { return QStringLiteral("保存失败：%1").arg(reason); }

// A write whose reply never came and could not be asked for again: it may or may not be done.
inline QString outcomeUnknownMessage(const QString &reason)
{
    return QStringLiteral("与服务器的连接已断开，无法确认操作是否已完成，请刷新后核对！\n%1").arg(reason);
}

}  // namespace zq::client
