// A style plugin as desktop settings tools install them: a proxy over Qt's Fusion that goes by a
// name of its own ("tavrin-fusion-proxy"). The desktop test loads it through QStyleFactory.

#include <QProxyStyle>
#include <QStyleFactory>
#include <QStylePlugin>

namespace installer::app {

namespace {

class FusionProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    FusionProxyStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}
};

} // namespace

class FusionProxyStylePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "fusion_proxy_style_plugin.json")
public:
    QStyle* create(const QString& key) override
    {
        return key.compare(QStringLiteral("tavrin-fusion-proxy"), Qt::CaseInsensitive) == 0 ? new FusionProxyStyle
                                                                                            : nullptr;
    }
};

} // namespace installer::app

#include "fusion_proxy_style_plugin.moc"
