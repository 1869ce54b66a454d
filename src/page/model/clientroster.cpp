/*
 * Keeps the served clients in arrival order and signals only after the list is updated, so a slot
 * reads the new state.
 */
#include "page/model/clientroster.h"

#include <algorithm>

// The pointer leads into the vector: a later Join, Leave or Clear can invalidate it.
const CClientRoster::Client* CClientRoster::Find(SockSource id) const {
  const auto it = std::find_if(m_clients.begin(), m_clients.end(), [id](const Client& c) { return c.id == id; });
  return it == m_clients.end() ? nullptr : &*it;
}

void CClientRoster::Join(const Client& client) {
  m_clients.push_back(client);
  emit clientJoined(client, m_clients.size() == 1);
  emit rosterChanged();
}

std::optional<CClientRoster::Client> CClientRoster::Leave(SockSource id) {
  const Client* found = Find(id);
  if (!found) return std::nullopt;
  // Copied before the erase, which invalidates `found`; the signal and the caller still need it.
  const Client client = *found;
  m_clients.erase(m_clients.begin() + (found - m_clients.data()));
  if (m_nSendTarget == id) m_nSendTarget = 0;
  emit clientLeft(client);
  emit rosterChanged();
  return client;
}

void CClientRoster::Clear() {
  const bool had = !m_clients.empty();
  m_clients.clear();
  m_nSendTarget = 0;
  m_nLastSender = 0;
  if (had) emit rosterChanged();
}
