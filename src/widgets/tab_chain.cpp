#include "widgets/tab_chain.h"

#include <QWidget>

namespace quilra {

namespace {

bool takesTab(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) != 0;
}

} // namespace

void orderTabChain(const QList<QWidget*>& groups)
{
    if (groups.isEmpty() || !groups.first())
        return;
    QWidget* window = groups.first()->window();
    QList<QList<QWidget*>> members(groups.size());
    // The window's chain, once round: each focusable widget falls into the first group that holds it.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!takesTab(w))
            continue;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            if (groups[g] && (groups[g] == w || groups[g]->isAncestorOf(w))) {
                members[g].append(w);
                break;
            }
        }
    }
    QList<QWidget*> wanted;
    for (const QList<QWidget*>& group : members)
        wanted += group;
    if (wanted.size() < 2)
        return;
    // Already in order when the focusable widgets follow one another as wanted.
    qsizetype at = 1;
    for (QWidget* w = wanted.first()->nextInFocusChain(); w != wanted.first() && at < wanted.size();
         w = w->nextInFocusChain()) {
        if (!takesTab(w))
            continue;
        bool inGroups = false;
        for (QWidget* g : groups)
            inGroups = inGroups || (g && (g == w || g->isAncestorOf(w)));
        if (!inGroups)
            continue;
        if (w != wanted[at])
            break;
        ++at;
    }
    if (at == wanted.size())
        return;
    for (qsizetype i = 0; i + 1 < wanted.size(); ++i)
        QWidget::setTabOrder(wanted[i], wanted[i + 1]);
}

} // namespace quilra
